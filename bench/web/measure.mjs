// Measures the web page in the machine's Chromium, headless, and prints one
// JSON object for bench/measure.py:
//
//   node bench/web/measure.mjs SITE_DIR
//
// - weight: bytes of the files the page loads, and gzipped (level 9) as a
//   host that compresses would send them;
// - firstPictureMs, loadEndMs: from navigation start to the first picture
//   and to the end of the load event, the median of five cold loads, each
//   in a fresh browser (no cache, no service worker yet);
// - passesPerSecond: over ten seconds of playing;
// - flatPassUs: one pass of the demo run flat out in WebAssembly (the test
//   option that runs to a pass and holds): the first picture at pass 3000
//   less that at pass 0, over 3000, the median of three.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { pageWeight, serveSite } from '../../tests/web/site_server.mjs';

const require = createRequire(new URL('../../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const site = process.argv[2];
const server = await serveSite(site);
const origin = server.origin;

const launch = () => puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Navigation start to the first picture and to the load event's end, in a fresh browser.
async function coldLoad(query = '') {
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => performance.getEntriesByName('octa-first-picture').length, { timeout: 60000 });
  const times = await page.evaluate(() => [performance.getEntriesByName('octa-first-picture')[0].startTime,
    performance.getEntriesByType('navigation')[0].loadEventEnd]);
  await browser.close();
  return times;
}

const weighing = await launch();
const { bytes: weight, files } = await pageWeight(await weighing.newPage(), origin, site);
await weighing.close();
const gzipped = files.reduce((n, f) => n + gzipSync(readFileSync(join(site, f)), { level: 9 }).length, 0);

const loads = [];
for (let i = 0; i < 5; ++i) loads.push(await coldLoad());

const flat = [];
for (let i = 0; i < 3; ++i) flat.push(((await coldLoad('?hold=3000'))[0] - (await coldLoad('?hold=0'))[0]) / 3000 * 1000);

const browser = await launch();
const page = await browser.newPage();
await page.goto(origin);
await page.waitForFunction(() => window.octaDemo);
await new Promise((resolve) => setTimeout(resolve, 1000));
const sample = () => page.evaluate(() => [window.octaDemo.passes(), performance.now()]);
const [p0, t0] = await sample();
await new Promise((resolve) => setTimeout(resolve, 10000));
const [p1, t1] = await sample();
await browser.close();
server.close();

console.log(JSON.stringify({
  weight, gzipped,
  firstPictureMs: median(loads.map((l) => l[0])), loadEndMs: median(loads.map((l) => l[1])),
  passesPerSecond: (p1 - p0) * 1000 / (t1 - t0),
  flatPassUs: median(flat),
}));
