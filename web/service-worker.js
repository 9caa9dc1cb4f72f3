// Keeps the page's files so that it opens again without a network. Every
// request goes to the network first, past the browser's own cache (a host's
// headers may let it keep an old build for hours), and a good answer is
// kept; when the network fails, the kept answer is used. The files are kept
// at install, so the first visit is enough.
const files = ['./', 'page.js', 'runner.js', 'octa.js', 'octa.wasm'];
const cacheName = 'octa';

// The page is kept once, whatever address opened it: the folder, its
// index.html, either with any query.
function cacheKey(request) {
  if (request.mode !== 'navigate') return request;
  const url = new URL(request.url);
  url.search = '';
  url.pathname = url.pathname.replace(/index\.html$/, '');
  return url.href;
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) =>
    cache.addAll(files.map((file) => new Request(file, { cache: 'no-cache' })))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const key = cacheKey(request);
    try {
      const response = await fetch(request, { cache: 'no-cache' });
      if (response.ok) await cache.put(key, response.clone());
      return response;
    } catch {
      return (await cache.match(key)) ?? Response.error();
    }
  })());
});
