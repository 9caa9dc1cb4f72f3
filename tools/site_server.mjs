// A static server for the built page on 127.0.0.1, on a free port, sending
// the types a host must send, and the page's weight as a browser loads it.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Resolves to { origin, goAway(), delay(name, ms), close() }: goAway drops
// every connection and refuses new ones, as a server that has gone; delay
// holds back each answer for one file. Files are served with their
// modification time, as static hosts do, which lets a browser keep them
// for a while on its own.
export async function serveSite(site) {
  const files = readdirSync(site);
  const delays = new Map();
  let serving = true;
  const server = createServer((request, response) => {
    if (!serving) return request.socket.destroy();
    const name = new URL(request.url, 'http://x').pathname.slice(1) || 'index.html';
    if (!files.includes(name) || !types[extname(name)]) return response.writeHead(404).end();
    const path = join(site, name);
    setTimeout(() => response.writeHead(200, {
      'Content-Type': types[extname(name)],
      'Last-Modified': statSync(path).mtime.toUTCString(),
    }).end(readFileSync(path)), delays.get(name) ?? 0);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    get serving() { return serving; },
    goAway() { serving = false; server.closeAllConnections(); },
    delay(name, ms) { delays.set(name, ms); },
    close() { server.close(); },
  };
}

// Opens the page in `page` (a fresh browser's, for a cold load) and adds up
// the files it loads, its service worker's script among them, once its
// first picture is up. Resolves to { bytes, files }.
export async function pageWeight(page, origin, site) {
  const loaded = new Set();
  page.on('response', (r) => {
    if (r.url().startsWith(origin)) loaded.add(new URL(r.url()).pathname.slice(1) || 'index.html');
  });
  await page.goto(origin);
  await page.waitForFunction(() => performance.getEntriesByName('octa-first-picture').length);
  const worker = await page.evaluate(async () => (await navigator.serviceWorker.ready).active.scriptURL);
  loaded.add(new URL(worker).pathname.slice(1));
  const files = [...loaded].sort();
  return { bytes: files.reduce((n, f) => n + statSync(join(site, f)).size, 0), files };
}
