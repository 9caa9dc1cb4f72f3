// Keeps the page's files so that it opens again without a network. Every
// request goes to the network first, and a good answer is kept; when the
// network fails, the kept answer is used. The files are kept at install,
// so the first visit is enough.
const files = ['./', 'index.html', 'page.js', 'runner.js', 'octa.js', 'octa.wasm'];
const cacheName = 'octa';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch {
      return (await cache.match(request, { ignoreSearch: true })) ?? Response.error();
    }
  })());
});
