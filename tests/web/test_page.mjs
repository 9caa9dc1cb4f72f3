// End-to-end tests of the web page in the machine's own Chromium, headless,
// served from 127.0.0.1 by a static server of our own (site_server.mjs):
//
//   node test_page.mjs PART SITE_DIR MODEL_FRAMES
//
// PART is one of weight, pictures, replay, pace, keys, layout, offline, so
// that ctest can run them side by side (and pace alone). SITE_DIR is the built page;
// MODEL_FRAMES is octa_model_frames, whose frames the canvas must equal
// pixel for pixel.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { axeFaults, broke, check, collectComplaints, contrastFaults, exitStatus, launchChromium, layoutFaults } from './browser.mjs';
import { pageWeight, serveSite } from './site_server.mjs';

const parts = ['weight', 'pictures', 'replay', 'pace', 'keys', 'layout', 'offline'];
const [part, site, modelFrames] = process.argv.slice(2);
if (!parts.includes(part) || !site || !modelFrames) {
  console.error(`usage: node test_page.mjs ${parts.join('|')} SITE_DIR MODEL_FRAMES`);
  process.exit(2);
}

const banner = '3D transformations - by Vortelbrin';
const refreshRate = 25175000 / (800 * 449);
const budget = 64 * 1024;
// The model's frames of passes 0 to `last`, 64,000 indices and 256 RGB
// entries each.
const frameBytes = 64000 + 768;
function modelFramesTo(last) {
  return execFileSync(modelFrames, [String(last + 1)], { maxBuffer: 64 << 20 });
}


const server = await serveSite(site);
const origin = server.origin;

const browser = await launchChromium();

// Every console message that is an error or warning, every page error and
// every request that is not to our own server, across all pages.
const complaints = [];

// The animation callback as the tests drive it: every `every`-th callback
// of the browser's is passed on, or it is called from a timer every `timer`
// milliseconds, and none at all while `paused` (a hidden tab).
function animationDriver() {
  const real = window.requestAnimationFrame.bind(window);
  const drive = (window.testAnimation = { every: 1, timer: 0, paused: false });
  let count = 0;
  window.requestAnimationFrame = (callback) => {
    const run = () => {
      if (drive.paused) return real(run);
      if (drive.timer) return setTimeout(() => callback(performance.now()), drive.timer);
      if (++count % drive.every) return real(run);
      callback(performance.now());
    };
    return real(run);
  };
}

async function openPage(query = '', driven = false) {
  const page = await browser.newPage();
  collectComplaints(page, complaints);
  page.on('request', (r) => {
    if (!r.url().startsWith(origin) && !r.url().startsWith('data:')) complaints.push(`request to ${r.url()}`);
  });
  page.on('requestfailed', (r) => {
    if (server.serving) complaints.push(`request failed: ${r.url()}`);
  });
  if (driven) await page.evaluateOnNewDocument(animationDriver);
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => !!window.octaDemo);
  return page;
}

const passesOf = (page) => page.evaluate(() => window.octaDemo.passes());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Passes a second over a few seconds of the page's own clock.
async function passRate(page, seconds = 4) {
  await sleep(500);
  const sample = () => page.evaluate(() => [window.octaDemo.passes(), performance.now()]);
  const [p0, t0] = await sample();
  await sleep(seconds * 1000);
  const [p1, t1] = await sample();
  return ((p1 - p0) * 1000) / (t1 - t0);
}

try {
  if (part === 'weight') await weight();
  if (part === 'pictures') await pictures();
  if (part === 'replay') await replay();
  if (part === 'pace') await pace();
  if (part === 'keys') await keys();
  if (part === 'layout') await layout();
  if (part === 'offline') await offline();
  check(complaints.length === 0, `no console error or warning, no outside request${complaints.length ? ':\n  ' + complaints.join('\n  ') : ''}`);
} catch (e) {
  broke(e);
} finally {
  await browser.close();
  server.close();
}
process.exit(exitStatus());

// Everything the page loads, its service worker included, within budget.
async function weight() {
  const page = await browser.newPage();
  const { bytes, files } = await pageWeight(page, origin, site);
  check(bytes <= budget, `page, scripts and module weigh ${bytes} bytes (budget ${budget}): ${files.join(' ')}`);
  check(['index.html', 'page.js', 'octa.wasm', 'service-worker.js'].every((f) => files.includes(f)),
    'all of them counted');
  await page.close();
}


// Where the canvas of `page` first differs from frame `pass` of `frames`
// (an index y * 320 + x), or -1.
async function pictureDiffers(page, frames, pass) {
  const shown = Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(s);
  }), 'base64');
  const frame = frames.subarray(pass * frameBytes, (pass + 1) * frameBytes);
  for (let i = 0; i < 64000; ++i) {
    const rgb = frame.subarray(64000 + 3 * frame[i], 64000 + 3 * frame[i] + 3);
    if (shown[4 * i] !== rgb[0] || shown[4 * i + 1] !== rgb[1] || shown[4 * i + 2] !== rgb[2] || shown[4 * i + 3] !== 255)
      return i;
  }
  return -1;
}
function where(i) {
  return i < 0 ? '' : ` (first difference at x ${i % 320}, y ${Math.floor(i / 320)})`;
}

// The canvas equals the model's frames, pixel for pixel.
async function pictures() {
  const holds = [0, 1, 2, 90, 359, 360, 451];
  const frames = modelFramesTo(holds.at(-1));
  for (const pass of holds) {
    const page = await openPage(`?hold=${pass}`);
    await page.waitForFunction(() => window.octaDemo.held);
    const differ = await pictureDiffers(page, frames, pass);
    check(differ < 0, `picture of pass ${pass} equals the model's frame${where(differ)}`);
    await page.close();
  }

  // The time to the first picture, for the record (not a pass/fail).
  const page = await openPage();
  await page.waitForFunction(() => performance.getEntriesByName('octa-first-picture').length);
  const at = await page.evaluate(() => performance.getEntriesByName('octa-first-picture')[0].startTime);
  console.log(`info first picture ${at.toFixed(1)} ms after navigation started`);
  await page.close();
}

// After the end, a key, a tap on the text screen or the button runs the
// demo again: from pass 0, its pictures the model's frames, on a module of
// its own, with no earlier one left behind.
async function replay() {
  const frames = modelFramesTo(90);
  const textScreen = (page) => page.evaluate(() => [...document.querySelectorAll('#text .row')].map((r) => r.textContent.trimEnd()));
  const again = [
    ['the key b', (page) => page.keyboard.press('KeyB')],
    ['a tap on the text screen', async (page) => {
      const box = await (await page.$('#text')).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    }],
    ['a click on the text screen', (page) => page.click('#text')],
    ['the button', (page) => page.click('#again')],
    ['Enter on the button', async (page) => { await page.focus('#again'); await page.keyboard.press('Enter'); }],
    // The status says a tap runs it again: anywhere on the screen's area.
    ['a tap on the screen area beside the text screen', async (page) => {
      const box = await (await page.$('#screen')).boundingBox();
      await page.touchscreen.tap(box.x + 3, box.y + box.height - 3);
    }],
  ];
  for (const [pass, [name, start]] of [[90, again[0]], [1, again[1]], [0, again[2]], [2, again[3]], [90, again[4]],
    [3, again[5]]]) {
    const page = await openPage(`?hold=${pass}`);
    await page.waitForFunction(() => window.octaDemo.held);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => window.octaDemo.finished, { timeout: 5000 });
    const before = await textScreen(page);
    const shown = await page.evaluate(() => !document.getElementById('again').classList.contains('unused') &&
      document.getElementById('status').textContent);
    await start(page);
    await page.waitForFunction(() => window.octaDemo?.held, { timeout: 10000 });
    const [passes, status] = await page.evaluate(() => [window.octaDemo.passes(), window.octaDemo.status]);
    const differ = await pictureDiffers(page, frames, pass);
    check(before[0] === banner && shown && passes === pass + 1 && status === null && differ < 0,
      `${name} runs it again from pass 0 ("${shown}" and the button shown at the end): held at pass ${pass} ` +
      `after ${passes} passes, the model's frame${where(differ)}`);
    // It ends as the first run did.
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => window.octaDemo.finished, { timeout: 5000 });
    const after = await textScreen(page);
    check(JSON.stringify(after) === JSON.stringify(before), 'and ends on the same text screen');
    await page.close();
  }

  // Five runs: only the last one's module is left once the garbage is
  // collected.
  const page = await openPage();
  await page.evaluate(() => { window.modules = []; });
  for (let i = 0; i < 5; ++i) {
    await page.waitForFunction(() => window.octaDemo?.passes() > 3);
    await page.evaluate(() => window.modules.push(new WeakRef(window.octaDemo.module)));
    if (i === 4) break;
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => window.octaDemo.finished);
    await page.keyboard.press('KeyA');
  }
  const session = await page.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  await sleep(100);
  await session.send('HeapProfiler.collectGarbage');
  const left = await page.evaluate(() => window.modules.map((m) => m.deref() !== undefined));
  check(left.join() === 'false,false,false,false,true', `after five runs only the last run's module is left (${left})`);
  await session.detach();
  await page.close();
}

// 70.086 passes a second whatever the animation callback does; none while
// no callback comes (a hidden tab), and on at once without a burst after.
async function pace() {
  const paces = [
    ['the browser\'s own animation callback', {}],
    ['every third animation callback', { every: 3 }],
    ['a callback every 4 ms', { timer: 4 }],
  ];
  for (const [name, drive] of paces) {
    const page = await openPage('', true);
    await page.evaluate((d) => Object.assign(window.testAnimation, d), drive);
    const rate = await passRate(page);
    check(Math.abs(rate - refreshRate) <= 2, `${rate.toFixed(3)} passes a second with ${name}`);
    await page.close();
  }

  {
    const page = await openPage('', true);
    await sleep(300);
    await page.evaluate(() => { window.testAnimation.paused = true; });
    await sleep(100);
    const p0 = await passesOf(page);
    await sleep(1500);
    const p1 = await passesOf(page);
    check(p1 === p0, `no passes while no animation callback comes (${p1 - p0})`);
    const [made, allowed] = await page.evaluate(async (rate) => {
      const t0 = performance.now();
      const p0 = window.octaDemo.passes();
      window.testAnimation.paused = false;
      const next = () => new Promise((resolve) => requestAnimationFrame(resolve));
      await next();
      await next();
      return [window.octaDemo.passes() - p0, ((performance.now() - t0) * rate) / 1000];
    }, refreshRate);
    check(made > 0 && made <= allowed + 3,
      `back at once without a burst: ${made} passes in the first callbacks, ${allowed.toFixed(1)} due in their time`);
    await page.close();
  }

  // The same with a real hidden tab: another tab in front.
  {
    const page = await openPage();
    await sleep(300);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'hidden');
    await sleep(100);
    const p0 = await passesOf(page);
    await sleep(1500);
    const p1 = await passesOf(page);
    check(p1 === p0, `no passes in a hidden tab (${p1 - p0})`);
    await page.evaluate(() => document.addEventListener('visibilitychange', () => {
      window.shownAt = performance.now();
    }, { once: true }));
    await page.bringToFront();
    const [made, allowed] = await page.evaluate(async (p, rate) => {
      const next = () => new Promise((resolve) => requestAnimationFrame(resolve));
      await next();
      await next();
      return [window.octaDemo.passes() - p, ((performance.now() - window.shownAt) * rate) / 1000];
    }, p1, refreshRate);
    check(made > 0 && made <= allowed + 3,
      `shown again, on at once without a burst: ${made} passes in the first callbacks, ${allowed.toFixed(1)} due in their time`);
    await other.close();
    await page.close();
  }
}

// Keys that do not end it, then ways that do, and the text screen after.
async function keys() {
  const notKeys = [['Shift'], ['Control'], ['Alt'], ['Meta'], ['CapsLock'], ['NumLock'], ['ScrollLock'], ['Alt', 'Enter']];
  {
    const page = await openPage();
    await sleep(200);
    for (const keys of notKeys) {
      for (const k of keys) await page.keyboard.down(k);
      for (const k of [...keys].reverse()) await page.keyboard.up(k);
      // A key would end the demo at the end of the pass running: a few
      // passes on, it has either ended or not.
      const before = await passesOf(page);
      await page.waitForFunction((n) => window.octaDemo.finished || window.octaDemo.passes() > n, {}, before + 3);
      check(!(await page.evaluate(() => window.octaDemo.finished)), `${keys.join('+')} alone does not end it`);
    }

    // Tab and Shift+Tab move between the controls, with a visible focus;
    // Enter or space works the control that has it. (Alt+Enter above left
    // fullscreen on, which hides the line at the top.)
    await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      const s = getComputedStyle(e);
      return { name: e.id || e.tagName.toLowerCase(), ring: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2 };
    });
    const order = [];
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    order.push(await focused());
    check(order.map((f) => f.name).join(' ') === 'a integer fullscreen integer' && order.every((f) => f.ring),
      `Tab, Tab, Tab, Shift+Tab: ${order.map((f) => `${f.name}${f.ring ? ' (ringed)' : ' (no visible focus)'}`).join(', ')}`);
    await page.keyboard.press('Space');
    const ticked = await page.$eval('#integer', (box) => box.checked);
    await page.keyboard.press('Space');
    // Enter on the box ticks it as well, and does not end the demo.
    await page.keyboard.press('Enter');
    const enterTicked = await page.$eval('#integer', (box) => box.checked);
    await page.keyboard.press('Enter');
    const enterUnticked = await page.$eval('#integer', (box) => !box.checked);
    const beforeEnter = await passesOf(page);
    await page.waitForFunction((n) => window.octaDemo.finished || window.octaDemo.passes() > n, {}, beforeEnter + 3);
    check(enterTicked && enterUnticked && !(await page.evaluate(() => window.octaDemo.finished)),
      `Enter on the focused box ticks and unticks it, and does not end the demo (${enterTicked}, ${enterUnticked})`);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 }).catch(() => {});
    const full = await page.evaluate(() => document.fullscreenElement !== null);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 }).catch(() => {});
    const before = await passesOf(page);
    await page.waitForFunction((n) => window.octaDemo.finished || window.octaDemo.passes() > n, {}, before + 3);
    check(ticked && full && !(await page.evaluate(() => window.octaDemo.finished)),
      `space ticks the box and Enter works the fullscreen button, and neither ends it (ticked ${ticked}, fullscreen ${full})`);
    await page.close();
  }

  const enders = [
    ['the key a', (page) => page.keyboard.press('KeyA')],
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['Shift+F', async (page) => { await page.keyboard.down('Shift'); await page.keyboard.press('KeyF'); await page.keyboard.up('Shift'); }],
    ['a click on the picture', (page) => page.click('#picture')],
    ['a click at the bottom left corner of the picture', async (page) => {
      const box = await (await page.$('#picture')).boundingBox();
      await page.mouse.click(box.x + 2, box.y + box.height - 2);
    }],
    ['Escape with the focus on a control', async (page) => { await page.focus('#fullscreen'); await page.keyboard.press('Escape'); }],
    ['a tap on the picture', async (page) => {
      const box = await (await page.$('#picture')).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    }],
  ];
  for (const [name, end] of enders) {
    const page = await openPage();
    await sleep(200);
    await end(page);
    await page.waitForFunction(() => window.octaDemo.finished, { timeout: 5000 });
    const screen = await page.evaluate(() => {
      const rows = [...document.querySelectorAll('#text .row')].map((r) => r.textContent);
      const cursor = document.querySelector('#text .cursor');
      const cursorRow = cursor.closest('.row');
      const column = [...cursorRow.childNodes].slice(0, [...cursorRow.childNodes].indexOf(cursor))
        .reduce((n, s) => n + s.textContent.length, 0);
      return {
        rows,
        status: window.octaDemo.status,
        statusText: document.getElementById('status').textContent,
        cursor: [[...document.querySelectorAll('#text .row')].indexOf(cursorRow), column],
        shown: getComputedStyle(document.getElementById('text')).display !== 'none',
        colour: getComputedStyle(document.querySelector('#text .row span')).color,
      };
    });
    check(screen.shown && screen.rows.length === 25 && screen.rows.every((r) => r.length === 80),
      `${name} ends it: the 80x25 text screen is shown`);
    check(screen.rows[0].trimEnd() === banner && screen.rows.slice(1).every((r) => r.trim() === ''),
      `the banner on row 0 and nothing else: "${screen.rows[0].trimEnd()}"`);
    check(screen.cursor[0] === 1 && screen.cursor[1] === 34, `the cursor at row 1, column 34: ${screen.cursor}`);
    check(screen.colour === 'rgb(170, 170, 170)', `light grey text: ${screen.colour}`);
    check(screen.status === 35 && screen.statusText.includes('exit status 35'), `exit status 35: "${screen.statusText}"`);
    await page.close();
  }

  // A key or a click while the module is still on its way ends the demo
  // once it runs.
  server.delay('octa.wasm', 1500);
  for (const [name, end] of [['the key a', (page) => page.keyboard.press('KeyA')],
    ['a click on the picture', (page) => page.click('#picture')]]) {
    const page = await browser.newPage();
    collectComplaints(page, complaints);
    await page.goto(origin, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => document.getElementById('text').style.fontSize);  // page.js has run
    const early = await page.evaluate(() => !window.octaDemo);
    await end(page);
    await page.waitForFunction(() => window.octaDemo?.finished, { timeout: 10000 }).catch(() => {});
    const status = await page.evaluate(() => window.octaDemo?.status);
    check(early && status === 35, `${name} while the page loads ends it when it runs: status ${status}`);
    await page.close();
  }
  server.delay('octa.wasm', 0);
}

// The picture as large as fits at 4:3 between the lines above and below
// it, in whole multiples when asked; nothing overlapping, cut off or
// scrolling sideways on phones and narrow windows, the text screen
// legible there; enough contrast; fullscreen from the button and from
// Alt+Enter, and back.
async function layout() {
  const sizes = [
    // viewport, device pixel ratio, whole-number scaling (each viewport
    // differs from the one before: a resize fits again)
    [[800, 500], 1, false],
    [[300, 800], 1, false],
    [[1000, 600], 1, true],
    [[1100, 600], 2, true],
    [[1100, 600], 1, true],  // the ratio alone changed: no resize event
    [[1000, 700], 1.5, true],
    [[200, 100], 1, true],
  ];
  const page = await openPage();
  for (const [[width, height], deviceScaleFactor, whole] of sizes) {
    await page.setViewport({ width, height, deviceScaleFactor });
    // A window too small for the lines around the picture shows the
    // picture alone: the box is set for it there.
    const [checked, visible] = await page.$eval('#integer', (box) => [box.checked, box.checkVisibility()]);
    if (checked !== whole && visible) await page.click('#integer');
    if (checked !== whole && !visible) await page.$eval('#integer', (box) => { box.click(); });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const [box, area] = await page.evaluate(() => {
      const [picture, screen] = [document.getElementById('picture'), document.getElementById('screen')];
      const r = picture.getBoundingClientRect();
      return [{ width: r.width, height: r.height }, { width: screen.clientWidth, height: screen.clientHeight }];
    });
    // The largest 4:3 box in the space left, or the largest whole multiple
    // of 320x240 device pixels there.
    let w = Math.min(area.width, area.height * 4 / 3);
    const k = Math.floor(Math.min(area.width * deviceScaleFactor / 320, area.height * deviceScaleFactor / 240));
    if (whole && k >= 1) w = 320 * k / deviceScaleFactor;
    check(Math.abs(box.width - w) < 0.02 && Math.abs(box.height - w * 3 / 4) < 0.02 && area.height > 0,
      `${width}x${height} at ${deviceScaleFactor}${whole ? ', whole-number scaling' : ''}: picture ` +
      `${box.width.toFixed(3)}x${box.height.toFixed(3)} in the ${area.width}x${area.height} left for it`);
  }
  await page.setViewport({ width: 800, height: 600 });
  if (await page.$eval('#integer', (box) => box.checked)) await page.click('#integer');
  const heading = await page.$eval('h1', (h) => h.closest('header').textContent.replace(/\s+/g, ' ').trim());
  check(heading.startsWith('octa:') && heading.includes('DOS') && (await page.$('header a[href="inspector.html"]')),
    `a heading and a line that says what it is, with the way to the inspector: "${heading}"`);
  const rendering = await page.$eval('#picture', (c) => getComputedStyle(c).imageRendering);
  check(rendering === 'pixelated', `crisp pixels: image-rendering ${rendering}`);

  const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
  const ways = [
    ['Alt+Enter', async () => { await page.keyboard.down('Alt'); await page.keyboard.press('Enter'); await page.keyboard.up('Alt'); }],
    ['the button', () => page.click('#fullscreen')],
  ];
  for (const [name, toggle] of ways) {
    for (const want of [true, false]) {
      await toggle();
      await page.waitForFunction((f) => (document.fullscreenElement !== null) === f, { timeout: 5000 }, want).catch(() => {});
      check((await fullscreen()) === want, `${name} ${want ? 'goes to' : 'leaves'} fullscreen`);
    }
  }
  // Held down, Alt+Enter repeats: it goes to fullscreen once. The event of
  // the last exit may still be on its way when fullscreenElement already
  // says so; let it arrive before counting.
  await sleep(500);
  await page.evaluate(() => {
    window.fullscreenChanges = 0;
    document.addEventListener('fullscreenchange', () => ++window.fullscreenChanges);
  });
  await page.keyboard.down('Alt');
  for (let i = 0; i < 4; ++i) await page.keyboard.down('Enter');  // the first, then three repeats
  await page.keyboard.up('Enter');
  await page.keyboard.up('Alt');
  await sleep(500);
  const changes = await page.evaluate(() => window.fullscreenChanges);
  check(changes === 1 && (await fullscreen()), `Alt+Enter held down goes to fullscreen once (${changes} changes)`);
  check(!(await page.evaluate(() => window.octaDemo.finished)), 'and none of that ended the demo');
  await page.close();

  // Phones and narrow windows, playing and at the end. On a touch screen
  // the controls are shown whole, as everywhere.
  const shapes = [[360, 640, true], [640, 360, true], [390, 844, true], [844, 390, true], [500, 900, false],
    [1280, 800, false]];
  for (const [width, height, touch] of shapes) {
    const phone = await browser.newPage();
    collectComplaints(phone, complaints);
    await phone.setViewport({ width, height, hasTouch: touch, isMobile: touch });
    await phone.goto(origin);
    await phone.waitForFunction(() => window.octaDemo?.passes() > 0);
    const shape = `${width}x${height}${touch ? ' (touch)' : ''}`;
    const playing = await layoutFaults(phone);
    const shown = await phone.evaluate(() => [...document.querySelectorAll('#controls > *')]
      .every((e) => { for (let a = e; a; a = a.parentElement) if (getComputedStyle(a).opacity !== '1') return false; return true; }));
    check(playing.length === 0 && shown, `${shape}, playing: nothing overlaps or is cut off, the controls shown whole` +
      (playing.length ? `:\n  ${playing.join('\n  ')}` : ''));
    await phone.keyboard.press('KeyA');
    await phone.waitForFunction(() => window.octaDemo.finished);
    const ended = await layoutFaults(phone);
    const text = await phone.evaluate(() => {
      const range = document.createRange();
      const row = document.querySelector('#text .row');
      range.selectNodeContents(row);
      const banner = [...range.getClientRects()][0];
      const box = document.getElementById('text').getBoundingClientRect();
      return { size: parseFloat(getComputedStyle(row).fontSize), left: banner.left, right: banner.left + 34 * banner.width / 80,
        boxLeft: box.left, boxRight: box.right };
    });
    const legible = text.size >= 12 && text.left >= 0 && text.boxLeft >= 0 && text.right <= Math.min(text.boxRight, width);
    check(ended.length === 0 && legible, `${shape}, the text screen: characters ${text.size.toFixed(1)} px, the banner ` +
      `from ${text.left.toFixed(1)} to ${text.right.toFixed(1)} px, nothing overlaps or is cut off` +
      (ended.length ? `:\n  ${ended.join('\n  ')}` : ''));
    await phone.close();
  }

  // The layout shift while a phone loads the page (as Lighthouse counts
  // it, the browser's own layout-shift entries summed), with a slow CPU and
  // the module arriving late: the picture and the bar stay where they are
  // put at first.
  for (const [width, height] of [[390, 844], [360, 640]]) {
    const phone = await browser.newPage();
    collectComplaints(phone, complaints);
    await phone.setViewport({ width, height, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
    await phone.evaluateOnNewDocument(() => {
      window.layoutShifts = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (!e.hadRecentInput) window.layoutShifts.push(e.value);
      }).observe({ type: 'layout-shift', buffered: true });
    });
    await phone.emulateCPUThrottling(4);
    server.delay('octa.wasm', 800);
    await phone.goto(origin);
    await phone.waitForFunction(() => window.octaDemo?.passes() > 10);
    server.delay('octa.wasm', 0);
    const shifts = await phone.evaluate(() => window.layoutShifts);
    const sum = shifts.reduce((a, b) => a + b, 0);
    check(sum < 0.02, `${width}x${height} (touch), loading: layout shift ${sum.toFixed(4)} (${shifts.length} shifts), under 0.02`);
    await phone.close();
  }

  // Contrast at rest, playing and at the end.
  {
    const still = await openPage();
    const playing = await contrastFaults(still);
    await still.keyboard.press('KeyA');
    await still.waitForFunction(() => window.octaDemo.finished);
    const ended = await contrastFaults(still);
    check(playing.length === 0 && ended.length === 0, `text at least 4.5:1 and controls 3:1, playing and at the end` +
      (playing.length + ended.length ? `:\n  ${[...playing, ...ended].join('\n  ')}` : ''));
    const axe = await axeFaults(still);
    check(axe.length === 0, `at the end, axe-core finds no WCAG 2.1 A or AA violation${axe.length ? `:\n  ${axe.join('\n  ')}` : ''}`);
    await still.close();
  }
}

// Once loaded, the page opens again with no server behind it.
async function offline() {
  const page = await openPage();
  await page.evaluate(() => navigator.serviceWorker.ready);
  server.goAway();
  await page.reload();
  await page.waitForFunction(() => window.octaDemo?.passes() > 10, { timeout: 10000 });
  check(true, 'the page plays again after a reload with the server gone');
  await page.close();

  // A rebuild on a host that lets the browser keep files for a while (they
  // are a day old): the next load has it, and so has every address of the
  // page offline.
  const copy = mkdtempSync(join(tmpdir(), 'octa-site-'));
  try {
    cpSync(site, copy, { recursive: true });
    const dayAgo = new Date(Date.now() - 86400 * 1000);
    const age = () => readdirSync(copy).forEach((f) => utimesSync(join(copy, f), dayAgo, dayAgo));
    age();
    const host = await serveSite(copy);
    const title = (p) => p.evaluate(() => document.title);
    const first = await browser.newPage();
    collectComplaints(first, complaints);
    await first.goto(`${host.origin}/?from=link`);
    await first.waitForFunction(() => !!window.octaDemo);
    await first.evaluate(() => navigator.serviceWorker.ready);
    await first.goto(`${host.origin}/index.html`);
    await first.waitForFunction(() => !!window.octaDemo);
    const html = join(copy, 'index.html');
    writeFileSync(html, readFileSync(html, 'utf8').replace('<title>octa</title>', '<title>octa rebuilt</title>'));
    age();
    await first.goto(`${host.origin}/`);
    await first.waitForFunction(() => !!window.octaDemo);
    check((await title(first)) === 'octa rebuilt', `the rebuilt page is the one loaded: "${await title(first)}"`);
    host.goAway();
    for (const address of ['/', '/index.html', '/?from=link', '/?other=query']) {
      await first.goto(`${host.origin}${address}`);
      await first.waitForFunction(() => window.octaDemo?.passes() > 0, { timeout: 10000 });
      check((await title(first)) === 'octa rebuilt', `offline, ${address} is the rebuilt page: "${await title(first)}"`);
    }
    await first.close();
    host.close();
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
}
