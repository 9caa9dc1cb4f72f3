// Measures the web page and the inspector in the machine's Chromium,
// headless, and prints one JSON object for bench/measure.py:
//
//   node bench/web/measure.mjs SITE_DIR [CPU_SECONDS] [ROUNDS]
//
// - weight: bytes of the files the page loads, and gzipped (level 9) as a
//   host that compresses would send them;
// - firstPictureMs, loadEndMs: from navigation start to the first picture
//   and to the end of the load event, the median of five cold loads, each
//   in a fresh browser (no cache, no service worker yet);
//   inspectorFirstPictureMs: the same for the inspector;
// - passesPerSecond: over ten seconds of playing;
// - flatPassUs: one pass of the demo run flat out in WebAssembly (the test
//   option that runs to a pass and holds): the first picture at pass 3000
//   less that at pass 0, over 3000, the median of three;
// - cpu: CPU seconds per second of all the browser's processes (every
//   thread's run time, /proc/PID/task/*/schedstat) over CPU_SECONDS (10)
//   after two seconds of settling, each case in a fresh browser in a
//   1280x800 window, the cases one after another in each of ROUNDS (3)
//   rounds; for each case the median and the range. The cases: the page
//   playing; a plain canvas animation beside it (a 320x200 picture made
//   anew and put on a canvas of the page's picture's size at every
//   animation callback); the text screen after the key; an idle page (an
//   empty black one); the inspector playing, and paused.
import { createRequire } from 'node:module';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { pageWeight, serveSite } from '../../tools/site_server.mjs';

const require = createRequire(new URL('../../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [site, cpuSeconds = '10', rounds = '3'] = process.argv.slice(2);
const server = await serveSite(site);
const origin = server.origin;

const launch = () => puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Navigation start to the first picture and to the load event's end, in a fresh browser.
async function coldLoad(path = '') {
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto(`${origin}/${path}`);
  await page.waitForFunction(() => performance.getEntriesByName('octa-first-picture').length, { timeout: 60000 });
  const times = await page.evaluate(() => [performance.getEntriesByName('octa-first-picture')[0].startTime,
    performance.getEntriesByType('navigation')[0].loadEventEnd]);
  await browser.close();
  return times;
}

// Run time so far, in seconds, of every thread of `root` and its
// descendants.
function cpuOf(root) {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* a process that has just ended */ }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) for (const [pid, up] of parent) if (up === tree[i]) tree.push(pid);
  let ns = 0;
  for (const pid of tree) {
    let tasks = [];
    try { tasks = readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const task of tasks) {
      try { ns += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]); } catch { /* ended */ }
    }
  }
  return ns / 1e9;
}

// A plain canvas animation: at every animation callback a 320x200 picture
// of indices through a palette, moved on by one, put on a canvas of
// `width` x `height` CSS pixels.
const canvasAnimation = (width, height) => `<!DOCTYPE html><body style="margin:0;background:#000;display:flex;
align-items:center;justify-content:center;height:100vh"><canvas width="320" height="200" style="width:${width}px;
height:${height}px;image-rendering:pixelated"></canvas><script>
const context = document.querySelector('canvas').getContext('2d', { alpha: false });
const image = new ImageData(320, 200), out = new Uint32Array(image.data.buffer), palette = new Uint32Array(256);
for (let i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i << 16 | (255 - i);
let n = 0;
(function draw() {
  requestAnimationFrame(draw);
  ++n;
  for (let i = 0; i < 64000; ++i) out[i] = palette[(i / 320 + n) & 255];
  context.putImageData(image, 0, 0);
})();
</script>`;

const viewport = { width: 1280, height: 800 };
let pictureSize = null;  // the page's picture in that window
const cases = {
  page: async (page) => {
    await page.goto(origin);
    await page.waitForFunction(() => window.octaDemo?.passes() > 0);
    pictureSize = await page.$eval('#picture', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
  },
  canvas: (page) => page.setContent(canvasAnimation(...pictureSize)),
  text: async (page) => {
    await page.goto(origin);
    await page.waitForFunction(() => window.octaDemo?.passes() > 0);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => window.octaDemo.finished);
  },
  idle: (page) => page.setContent('<!DOCTYPE html><body style="background:#000"></body>'),
  inspector: async (page) => {
    await page.goto(`${origin}/inspector.html`);
    await page.waitForFunction(() => !!window.octaInspector?.sleeping);
  },
  paused: async (page) => {
    await page.goto(`${origin}/inspector.html`);
    await page.waitForFunction(() => !!window.octaInspector?.sleeping);
    await page.evaluate(() => window.octaInspector.setPaused(true));
  },
};

async function cpuPerSecond(open) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await open(page);
  await sleep(2000);
  const pid = browser.process().pid;
  const [c0, t0] = [cpuOf(pid), performance.now()];
  await sleep(Number(cpuSeconds) * 1000);
  const [c1, t1] = [cpuOf(pid), performance.now()];
  await browser.close();
  return (c1 - c0) / ((t1 - t0) / 1000);
}

const weighing = await launch();
const { bytes: weight, files } = await pageWeight(await weighing.newPage(), origin, site);
await weighing.close();
const gzipped = files.reduce((n, f) => n + gzipSync(readFileSync(join(site, f)), { level: 9 }).length, 0);

const loads = [];
const inspectorLoads = [];
for (let i = 0; i < 5; ++i) {
  loads.push(await coldLoad());
  inspectorLoads.push(await coldLoad('inspector.html'));
}

const flat = [];
for (let i = 0; i < 3; ++i) flat.push(((await coldLoad('?hold=3000'))[0] - (await coldLoad('?hold=0'))[0]) / 3000 * 1000);

const browser = await launch();
const page = await browser.newPage();
await page.goto(origin);
await page.waitForFunction(() => !!window.octaDemo);
await sleep(1000);
const sample = () => page.evaluate(() => [window.octaDemo.passes(), performance.now()]);
const [p0, t0] = await sample();
await sleep(10000);
const [p1, t1] = await sample();
await browser.close();

const samples = Object.fromEntries(Object.keys(cases).map((name) => [name, []]));
for (let r = 0; r < Number(rounds); ++r)
  for (const [name, open] of Object.entries(cases)) samples[name].push(await cpuPerSecond(open));
server.close();

console.log(JSON.stringify({
  weight, gzipped,
  firstPictureMs: median(loads.map((l) => l[0])), loadEndMs: median(loads.map((l) => l[1])),
  inspectorFirstPictureMs: median(inspectorLoads.map((l) => l[0])),
  passesPerSecond: (p1 - p0) * 1000 / (t1 - t0),
  flatPassUs: median(flat),
  cpu: Object.fromEntries(Object.entries(samples).map(([name, xs]) =>
    [name, { median: median(xs), low: Math.min(...xs), high: Math.max(...xs), samples: xs }])),
}));
