// End-to-end tests of the inspector page in the machine's own Chromium,
// headless, served from 127.0.0.1:
//
//   node test_inspector.mjs SITE_DIR OCTA COST_TRACE
//
// The inspector runs on the cost clock: COST_TRACE (cost_trace.cpp) writes
// octa's trace run on that clock, whose status reads are the inspector's;
// everything else a pass does is what octa --trace has.
//
// After stepping, every plane picture is the model's plane bytes through the
// palette; one span step changes exactly that span's pixels and outlines
// them in the page being drawn; a pass's figures and trace are those of
// `OCTA --trace` for the same pass; the registers at every stop are what the
// trace's accesses left; the beam's moments of the flip are the trace's;
// pointing at a pixel tells the byte the model holds; and the page is laid
// out, reached by keyboard and readable as it should be.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { axeFaults, broke, check, collectComplaints, contrastFaults, exitStatus, launchChromium, layoutFaults } from './browser.mjs';
import { serveSite } from './site_server.mjs';

const [site, octa, costTrace] = process.argv.slice(2);
if (!site || !octa || !costTrace) {
  console.error('usage: node test_inspector.mjs SITE_DIR OCTA COST_TRACE');
  process.exit(2);
}


const inspectorFiles = readdirSync(site).filter((f) => f.startsWith('inspector'));
const weight = inspectorFiles.reduce((sum, f) => sum + statSync(join(site, f)).size, 0);
console.log(`the inspector's own files weigh ${weight} bytes: ${inspectorFiles.join(' ')}`);

const server = await serveSite(site);
const origin = server.origin;
const browser = await launchChromium();
const complaints = [];

// The lines of one pass of a trace, from its "pass" line to its key check.
function passSection(trace, pass) {
  const lines = trace.split('\n');
  const start = lines.indexOf(`pass ${pass}`);
  return lines.slice(start, lines.indexOf(`pass ${pass + 1}`, start));
}

// Every plane picture as colour indices, by the palette the page drew with.
async function planePictures(page) {
  return page.evaluate(() => {
    const { model } = window.octaInspector;
    const dac = model.dac();
    const level = (c) => Math.floor((c * 255 + 31) / 63);
    const index = new Map();
    for (let i = 255; i >= 0; --i)
      index.set((level(dac[3 * i]) << 16) | (level(dac[3 * i + 1]) << 8) | level(dac[3 * i + 2]), i);
    const out = {};
    for (const page of ['0000', '4000']) {
      for (let p = 0; p < 4; ++p) {
        const data = document.getElementById(`plane-${page}-${p}`).getContext('2d').getImageData(0, 0, 80, 200).data;
        const bytes = [];
        for (let i = 0; i < 16000; ++i) bytes.push(index.get((data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2]) ?? -1);
        out[`${page}-${p}`] = bytes;
      }
    }
    return out;
  });
}

// The model's own plane bytes, as the module holds them.
const modelPlanes = (page) => page.evaluate(() => {
  const words = window.octaInspector.model.planes();
  const out = {};
  for (const [name, base] of [['0000', 0], ['4000', 0x4000]])
    for (let p = 0; p < 4; ++p) out[`${name}-${p}`] = Array.from({ length: 16000 }, (_, i) => (words[base + i] >>> (8 * p)) & 0xFF);
  return out;
});

// The same byte, wherever the palette gives two entries one colour, is
// all the picture can tell: compare through the palette.
async function picturesShowModel(page, what) {
  const [shown, held, same] = await Promise.all([planePictures(page), modelPlanes(page), page.evaluate(() => {
    const dac = window.octaInspector.model.dac();
    return Array.from({ length: 256 }, (_, i) => `${dac[3 * i]},${dac[3 * i + 1]},${dac[3 * i + 2]}`);
  })]);
  let bad = 0;
  for (const key of Object.keys(held))
    for (let i = 0; i < 16000; ++i) if (shown[key][i] < 0 || same[shown[key][i]] !== same[held[key][i]]) ++bad;
  check(bad === 0, `${what}: the eight plane pictures are the model's plane bytes (${bad} differ)`);
}

// The inspector in a page of its own, paused.
async function openInspector(viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage();
  collectComplaints(page, complaints);
  await page.setViewport(viewport);
  await page.goto(`${origin}/inspector.html`);
  await page.waitForFunction(() => !!window.octaInspector?.sleeping);
  return page;
}

const step = (page, kind) => page.evaluate((k) => window.octaInspector.step(k), kind);
const traceBody = (trace) => trace.split('\n').filter((l) => l && !l.startsWith('#'));

// One span step after another, each outlined where it lies: in the picture
// of the page being drawn over exactly its pixels, and in the planes it
// reached over exactly their bytes; nothing outlined on the screen.
async function spanOutlines(page) {
  for (let k = 0; k < 4; ++k) {
    await step(page, 'span');
    const got = await page.evaluate(() => {
      const { model } = window.octaInspector;
      const s = model.lastSpan();
      const name = (page) => page.toString(16).padStart(4, '0');
      const inside = (canvas, w, h) => [...canvas.parentElement.querySelectorAll('.outline')].map((o) => {
        const c = canvas.getBoundingClientRect(), r = o.getBoundingClientRect();
        return [(r.left - c.left) / c.width * w, (r.top - c.top) / c.height * h, r.width / c.width * w, r.height / c.height * h];
      });
      const planes = [0, 1, 2, 3].map((p) => inside(document.getElementById(`plane-${name(s.page)}-${p}`), 80, 200));
      return { s, drawn: model.backPage(), picture: inside(document.getElementById(`picture-${name(s.page)}`), 320, 200),
        planes, screen: document.getElementById('screen').parentElement.querySelectorAll('.outline').length,
        other: document.getElementById(`picture-${name(s.page ^ 0x4000)}`).parentElement.querySelectorAll('.outline').length };
    });
    const { s } = got;
    // The registers table names the span's head, middle and tail: each
    // Map Mask of the trace's last span with the bytes stored under it.
    const [trace, cells] = await page.evaluate(() => [window.octaInspector.model.trace(),
      Object.fromEntries([...document.querySelectorAll('#registers tr')].map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]))]);
    const body = traceBody(trace);
    const stores = {};
    for (const l of body.slice(body.findLastIndex((l) => l.startsWith('span ')))) {
      const m = /^store +\S+ +\S+ +planes ([01]{4})/.exec(l);
      if (m) stores[parseInt(m[1], 2)] = (stores[parseInt(m[1], 2)] ?? 0) + 1;
    }
    const parts = ['head', 'middle', 'tail'].map((p) => cells[`the span's ${p}`]);
    const partsRight = Object.entries(stores).every(([mask, n]) => parts.some((c) =>
      c.startsWith(`0x${Number(mask).toString(16).toUpperCase().padStart(2, '0')} `) && c.includes(`, ${n} byte`))) &&
      parts.filter((c) => c !== '\u2014').length >= Object.keys(stores).length;
    check(partsRight, `the span's head, middle and tail in the registers table: ${parts.join(' / ')}; the trace's stores ` +
      JSON.stringify(stores));
    const y = Math.floor(s.firstPixel / 320), x0 = s.firstPixel % 320, x1 = x0 + s.pixels - 1;
    // Within what layout rounds to (a 64th of a CSS pixel), far below a pixel.
    const near = (box, want) => box.length === 4 && box.every((v, i) => Math.abs(v - want[i]) < 0.05);
    const planesRight = [0, 1, 2, 3].every((p) => {
      const columns = [];
      for (let x = x0; x <= x1; ++x) if (x % 4 === p) columns.push(x >> 2);
      return columns.length ? got.planes[p].length === 1 && near(got.planes[p][0], [columns[0], y, columns.length, 1])
        : got.planes[p].length === 0;
    });
    if (process.env.DEBUG) console.log(JSON.stringify(got));
    check(s.page === got.drawn && got.picture.length === 1 && near(got.picture[0], [x0, y, s.pixels, 1]) && planesRight &&
      got.screen === 0 && got.other === 0,
      `span of row ${y}, x ${x0} to ${x1}: outlined in page ${s.page.toString(16)} (being drawn: ${got.drawn.toString(16)}) ` +
      `over exactly its pixels, and in its planes over exactly their bytes`);
  }
}

// Runs on to the end of pass `n` (a pass step at a time).
const toPassEnd = (page, n) => page.evaluate((n) => {
  const { model, step } = window.octaInspector;
  while (model.pass() < n || !model.passEnded()) step('pass');
  return model.pass();
}, n);

// The solid card at the end of the passes the model's own edge cases name:
// the vertices, the faces filled and their colours, the normals and square
// roots there, against the closed form. Passes run (2n, n, 2n) mod 360,
// so passes 360 and 361 are the animation's first two again (the page
// plays a few passes before the test can pause it); face 2 of pass 283 has
// a normal z of exactly 0 and must not be filled.
const solidCases = [
  { pass: 164, filled: [[4, 24], [5, 58], [6, 33]] },
  { pass: 198, filled: [[2, 0], [4, 0], [5, 10], [6, 55], [7, 44]] },
  { pass: 283, filled: [[3, 43], [6, 13], [7, 57]], faces: { 2: { normal: [undefined, undefined, 0] } } },
  { pass: 360, transformed: [[-80, 0, 0], [0, -67, 0], [80, 0, 0], [0, 66, 0], [0, 0, -80], [0, 0, 80]],
    filled: [[0, 34, [160, 33, 160, 100, 80, 100]], [1, 34, [240, 100, 160, 100, 160, 33]],
      [2, 34, [160, 166, 160, 100, 240, 100]], [3, 34, [80, 100, 160, 100, 160, 166]]],
    faces: { 0: { normal: [-35410, -42281, 35410], sumOfSquares: 98419200, root: 9920, shade: 34 },
      2: { normal: [35187, 42651, 35187], root: 9834, shade: 34 }, 4: { normal: [-35410, -42281, -35410], shade: -35 } } },
  { pass: 361, transformed: [[-80, -3, -3], [1, -67, -3], [78, 0, 1], [-3, 64, 1], [1, 1, -80], [-2, -3, 78]],
    filled: [[0, 32, [161, 33, 158, 97, 80, 97]], [1, 34, [238, 100, 158, 97, 161, 33]],
      [2, 35, [157, 164, 158, 97, 238, 100]], [3, 34, [80, 97, 158, 97, 157, 164]]] },
];

// The tour, on a phone's width: eight stops, each at the moment it tells
// of, its words in the stop's space, with the face it speaks of lit and
// outlined, and nothing on the page moving from stop to stop.
async function tour() {
  const page = await openInspector({ width: 360, height: 640, hasTouch: true, isMobile: true });
  await page.evaluate(() => window.octaInspector.setPaused(true));
  // (The solid's own tables come last and may wrap their figures on a phone.)
  const boxes = () => page.evaluate(() => ['pause', 'tour', 'screen', 'picture-0000', 'dac', 'solid']
    .map((id) => { const r = document.getElementById(id).getBoundingClientRect(); return `${id} ${r.left},${r.top + scrollY},${r.width}`; }).join(' '));
  // Past the first pass, whose figures list the mode set's registers too.
  await toPassEnd(page, 2);
  const first = await boxes();
  const wanted = [1, 4, 5, 2, 2, 3, 3, 1];  // pass end, written, taken, face, face, span, span, pass end
  const seen = [];
  for (const want of wanted) {
    await page.tap('#tour');
    const got = await page.evaluate(() => {
      const { model } = window.octaInspector;
      const e = document.getElementById('stop');
      return { stopped: model.stopped(), text: e.textContent, fits: e.scrollHeight <= e.clientHeight + 1,
        lit: [...document.querySelectorAll('#faces tbody tr')].findIndex((tr) => tr.classList.contains('lit')),
        outlined: [...document.querySelectorAll('svg.triangle polygon')].some((p) => p.getAttribute('points')),
        masks: model.lastSpan()?.masks.length };
    });
    const now = await boxes();
    seen.push({ ...got, want, moved: now !== first && now });
  }
  const wrong = seen.map((s, k) => {
    const faults = [];
    if (s.stopped !== s.want) faults.push(`stopped at ${s.stopped}`);
    if (!s.text.startsWith(`Tour, stop ${k + 1} of 8: `)) faults.push(`says "${s.text.slice(0, 40)}"`);
    if (!s.fits) faults.push('its text overflows');
    if (s.moved) faults.push(`the page moved: ${s.moved}, from ${first}`);
    if (k === 4 && (s.lit < 0 || !s.outlined || !s.text.includes(`Face ${s.lit},`))) faults.push(`face ${s.lit} lit, outlined ${s.outlined}`);
    if (k === 6 && s.masks !== 3) faults.push(`a span of ${s.masks} masks`);
    return faults.length ? `stop ${k + 1}: ${faults.join(', ')}` : null;
  }).filter(Boolean);
  check(wrong.length === 0, `the tour's eight stops at 360 px: each where it says, told in its space${wrong.length ? `:\n  ${wrong.join('\n  ')}` : ''}`);
  await page.close();
}

// On a phone, a finger's drag on a picture moves the pointer a quarter as
// far, from the pixel it touched, and does not scroll the page; the
// beam's colours are 3:1 against what they touch, its retrace, marks and
// beam a few CSS pixels wide; controls are at least 24 px.
async function touch() {
  const page = await openInspector({ width: 360, height: 640, hasTouch: true, isMobile: true });
  await page.evaluate(() => window.octaInspector.setPaused(true));
  await step(page, 'face');
  await step(page, 'span');
  const start = await page.$eval('#picture-0000', (c) => {
    c.scrollIntoView({ block: 'center' });
    const r = c.getBoundingClientRect();
    return { x: r.left + 100.5 / 320 * r.width, y: r.top + 80.5 / 200 * r.height, perPixel: r.width / 320, scroll: scrollY };
  });
  await page.touchscreen.touchStart(start.x, start.y);
  const path = [];
  for (let k = 1; k <= 8; ++k) {
    await page.touchscreen.touchMove(start.x + k * 4 * start.perPixel, start.y + k * 2 * start.perPixel);
    path.push(await page.evaluate(() => `${window.octaInspector.pointed.x},${window.octaInspector.pointed.y}`));
  }
  await page.touchscreen.touchEnd();
  const scrolled = await page.evaluate(() => scrollY);
  // Eight moves of 4 and 2 pixels' worth (a touch lands on whole CSS
  // pixels): the pointer goes about 1 and 0.5 a move, never 2 at once.
  const xy = path.map((p) => p.split(',').map(Number));
  const steady = xy.every(([x, y], k) => k === 0 || (x - xy[k - 1][0] <= 2 && y - xy[k - 1][1] <= 1 && x >= xy[k - 1][0]));
  const [x, y] = xy.at(-1);
  check(steady && Math.abs(x - 108) <= 1 && Math.abs(y - 84) <= 1 && scrolled === start.scroll,
    `a finger's drag from pixel 100, 80 moves the pointer pixel by pixel (${path.join(' ')}) and scrolls nothing ` +
    `(${scrolled - start.scroll} px)`);

  const beam = await page.evaluate(() => {
    const canvas = document.getElementById('beam');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const pixel = (x, y) => { const i = 4 * (y * canvas.width + x); return [data[i], data[i + 1], data[i + 2]]; };
    const { model } = window.octaInspector;
    const b = model.beam();
    const row = 30;  // this frame's row
    const run = (test) => { let n = 0; for (let x = 0; x < canvas.width; ++x) n += test(pixel(x, row)) ? 1 : 0; return n; };
    const same = (a, c) => a.every((v, i) => Math.abs(v - c[i]) < 2);
    const retrace = pixel(Math.round((b.retraceStart + b.retraceEnd) / 2), row);
    const away = (b.now.line + 150) % 449 < 400 ? (b.now.line + 150) % 449 : 100;
    let edge = b.now.line;
    while (edge > 0 && pixel(edge, row).every((v) => v === 255)) --edge;
    return { displayed: pixel(away, row), blanking: pixel(440, row), retrace, background: pixel(2, 21),
      beamWhite: pixel(b.now.line, row), edge: pixel(edge - 1, row),
      retraceCss: run((p) => same(p, retrace)) * canvas.clientWidth / canvas.width,
      beamCss: run((p) => p.every((v) => v === 255)) * canvas.clientWidth / canvas.width,
      small: [...document.querySelectorAll('button, select')].filter((e) => { const r = e.getBoundingClientRect(); return r.width < 24 || r.height < 24; }).map((e) => e.id) };
  });
  const luminance = ([r, g, b]) => {
    const l = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * l(r) + 0.7152 * l(g) + 0.0722 * l(b);
  };
  const ratio = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  const pairs = [['background', 'displayed'], ['background', 'blanking'], ['displayed', 'blanking'], ['blanking', 'retrace'],
    ['edge', 'displayed'], ['edge', 'beamWhite']];
  const low = pairs.map(([a, b]) => [a, b, ratio(beam[a], beam[b])]).filter(([, , r]) => r < 3);
  check(low.length === 0 && beam.retraceCss >= 3 && beam.beamCss >= 2 && beam.small.length === 0,
    `the beam on a phone: ${pairs.map(([a, b]) => `${a}/${b} ${ratio(beam[a], beam[b]).toFixed(2)}:1`).join(', ')}; the retrace ` +
    `${beam.retraceCss.toFixed(1)} CSS px wide, the beam ${beam.beamCss.toFixed(1)}; controls under 24 px: ${beam.small.join(' ') || 'none'}`);
  await page.close();
}

// Focuses an element the way the keys do, one Tab past it and Shift+Tab back, so that the page takes the focus
// as a keyboard user's.
async function focusByKeys(page, selector) {
  await page.focus(selector);
  await page.keyboard.press('Tab');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
}

// What the loupe shows, against the model: the pixel pointed at in its
// middle and every cell three or more rows above and below it, each the model's
// byte there through the palette (grey beyond the picture); where it is,
// and what else moved.
async function loupeState(page) {
  return page.evaluate(() => {
    const { model, pointed, loupeFrom } = window.octaInspector;
    const loupe = document.getElementById('loupe');
    const r = loupe.getBoundingClientRect();
    const shown = loupeFrom !== null && !loupe.hidden && r.width > 0;
    if (!shown || !pointed || pointed.entry !== undefined) return { shown, loupeFrom };
    const data = loupe.getContext('2d').getImageData(0, 0, loupe.width, loupe.height).data;
    const words = model.planes(), palette = model.palette();
    const plane = /^plane-/.test(loupeFrom) ? Number(loupeFrom.at(-1)) : null;
    const rgb = (c) => [c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF].join();
    // The colour of the canvas's cell (cx, cy), as the model has it.
    const want = (cx, cy) => {
      const [w, h] = plane === null ? [320, 200] : [80, 200];
      if (cx < 0 || cy < 0 || cx >= w || cy >= h) return '68,68,68';
      const x = plane === null ? cx : 4 * cx + plane;
      const byte = (words[(pointed.page + 80 * cy + (x >> 2)) & 0xFFFF] >>> (8 * (x % 4))) & 0xFF;
      return rgb(palette[byte]);
    };
    const zoom = loupe.width / 21;
    const got = (dx, dy) => {
      const i = 4 * (Math.floor((10 + dy + 0.5) * zoom) * loupe.width + Math.floor((10 + dx + 0.5) * zoom));
      return [data[i], data[i + 1], data[i + 2]].join();
    };
    const x = plane === null ? pointed.x : pointed.x >> 2;
    const wrong = [];
    // Every cell clear of the marks: the middle, and the rows 3 or more above and below it.
    const cells = [[0, 0]];
    for (let dy = -10; dy <= 10; ++dy) for (let dx = -10; dx <= 10; ++dx) if (Math.abs(dy) >= 3) cells.push([dx, dy]);
    for (const [dx, dy] of cells)
      if (got(dx, dy) !== want(x + dx, pointed.y + dy)) wrong.push(`${dx},${dy}: ${got(dx, dy)} not ${want(x + dx, pointed.y + dy)}`);
    // In a page's picture the plane byte's four pixels bracketed in yellow,
    // the pointed one among them: in the middle row, yellow from 7 px left
    // of the byte's first pixel to 7 px right of its last.
    if (plane === null) {
      const yellow = [];
      const row = Math.floor(10.5 * zoom);
      for (let i = 0; i < loupe.width; ++i) {
        const k = 4 * (row * loupe.width + i);
        if (data[k] === 255 && data[k + 1] === 204 && data[k + 2] === 51) yellow.push(i);
      }
      const first = (10 - pointed.x % 4) * zoom;
      if (yellow[0] !== first - 8 || yellow.at(-1) !== first + 4 * zoom + 7)
        wrong.push(`the byte bracketed from ${yellow[0]} to ${yellow.at(-1)}, not ${first - 8} to ${first + 4 * zoom + 7}`);
    }
    return { shown, loupeFrom, pointed: [pointed.x, pointed.y], centre: got(0, 0), wantCentre: want(x, pointed.y),
      named: rgb(palette[pointed.colour]), wrong, rect: [r.left, r.top, r.right, r.bottom] };
  });
}

const layoutBoxes = (page) => page.evaluate(() => [...document.querySelectorAll('body *')]
  .filter((e) => !e.closest('.mark, .outline, #loupe'))
  .map((e) => { const r = e.getBoundingClientRect(); return `${r.left},${r.top},${r.width},${r.height}`; }));

// On a phone, a finger's drag on a picture (the page's picture, then a
// plane) shows the loupe over the pixels around the pointer, the pixel
// the inspector names in its middle, away from the finger; nothing else
// moves or scrolls, and with the finger lifted the loupe is gone. The
// arrow keys on a focused picture show it too, and it goes with the focus.
async function loupeByTouch() {
  const page = await openInspector({ width: 390, height: 844, hasTouch: true, isMobile: true });
  await page.evaluate(() => window.octaInspector.setPaused(true));
  await step(page, 'face');
  await step(page, 'span');
  for (const [id, w, cx, cy] of [['picture-0000', 320, 60, 150], ['plane-4000-1', 80, 3, 40], ['screen', 320, 315, 5]]) {
    const start = await page.$eval(`#${id}`, (c, cx, cy, w) => {
      c.scrollIntoView({ block: 'center' });
      const r = c.getBoundingClientRect();
      return { x: r.left + (cx + 0.5) / w * r.width, y: r.top + (cy + 0.5) / 200 * r.height, perPixel: r.width / w, scroll: scrollY };
    }, cx, cy, w);
    const before = await layoutBoxes(page);
    await page.touchscreen.touchStart(start.x, start.y);
    const seen = [];
    for (let k = 0; k <= 6; ++k) {
      const fx = start.x + k * 4 * start.perPixel, fy = start.y - k * 3 * start.perPixel;
      if (k) await page.touchscreen.touchMove(fx, fy);
      const got = await loupeState(page);
      const [l, t, r, b] = got.rect ?? [];
      const covered = got.rect && fx > l - 24 && fx < r + 24 && fy > t - 24 && fy < b + 24;
      const ok = got.shown && got.loupeFrom === id && got.wrong.length === 0 && got.centre === got.named && !covered;
      seen.push(ok ? `${got.pointed}` : `${got.pointed} (${!got.shown ? 'no loupe' : ''}${covered ? 'under the finger' : ''}` +
        `${got.wrong?.length ? got.wrong.slice(0, 3).join('; ') : ''}${got.centre !== got.named ? ` centre ${got.centre}, named ${got.named}` : ''})`);
    }
    const during = await layoutBoxes(page);
    await page.touchscreen.touchEnd();
    const after = await loupeState(page);
    const [moved, scrolled] = [before.filter((b, i) => b !== during[i]).length, await page.evaluate(() => scrollY)];
    check(seen.every((s) => !s.includes('(')) && !after.shown && moved === 0 && before.length === during.length &&
      scrolled === start.scroll, `a drag on ${id} at 390 px: the loupe shows the pixels around the pointer, the one named in ` +
      `its middle, clear of the finger (${seen.join(' ')}); ${moved} boxes moved, ${scrolled - start.scroll} px scrolled; ` +
      `lifted, the loupe ${after.shown ? 'stays' : 'goes'}`);
  }
  // The arrow keys on the focused picture, from its middle.
  await focusByKeys(page, '#picture-4000');
  await page.keyboard.press('ArrowLeft');
  const keyed = await loupeState(page);
  await page.keyboard.press('Tab');
  const gone = await loupeState(page);
  check(keyed.shown && keyed.loupeFrom === 'picture-4000' && keyed.pointed?.join() === '159,100' && keyed.wrong.length === 0 &&
    keyed.centre === keyed.named && !gone.shown, `the arrow keys on page 4000's picture show the loupe at ` +
    `${keyed.pointed}${keyed.wrong?.length ? ` (${keyed.wrong.slice(0, 3).join('; ')})` : ''}; with the focus gone, so is the loupe`);
  await page.close();
}

async function solidCard() {
  const page = await openInspector({ width: 1280, height: 800 });
  await page.evaluate(() => window.octaInspector.setPaused(true));
  for (const c of solidCases) {
    await toPassEnd(page, c.pass);
    const got = await page.evaluate(() => {
      const { model } = window.octaInspector;
      return { d: model.solid(), figures: model.figures(),
        rows: [...document.querySelectorAll('#faces tbody tr')].map((tr) => [...tr.cells].map((td) => td.textContent)) };
    });
    const { d } = got;
    const filled = d.faces.map((f, i) => [i, f]).filter(([, f]) => f.filled >= 0).sort((a, b) => a[1].filled - b[1].filled);
    const wrong = [];
    const want = (ok, what) => { if (!ok) wrong.push(what); };
    want(d.pass === c.pass && d.finished && d.angles.join() === [2 * c.pass % 360, c.pass % 360, 2 * c.pass % 360].join(),
      `pass ${d.pass}, angles ${d.angles}`);
    if (c.transformed) want(JSON.stringify(d.transformed) === JSON.stringify(c.transformed), `vertices ${JSON.stringify(d.transformed)}`);
    want(filled.map(([i, f]) => `${i}:${f.colour}`).join() === c.filled.map(([i, colour]) => `${i}:${colour}`).join(),
      `filled ${filled.map(([i, f]) => `${i}:${f.colour}`).join()}`);
    for (const [i, , fill] of c.filled) if (fill) want(d.faces[i].fill.join() === fill.join(), `face ${i} filled at ${d.faces[i].fill}`);
    for (const [i, face] of Object.entries(c.faces ?? {})) {
      for (const [name, value] of Object.entries(face)) {
        const have = d.faces[i][name];
        want(Array.isArray(value) ? value.every((v, k) => v === undefined || v === have[k]) : have === value,
          `face ${i} ${name} ${have}`);
      }
    }
    // The table says it too: each filled face as filled, every other culled.
    const culled = got.rows.filter((r) => r[4].endsWith('culled')).map((r) => Number(r[0]));
    want(culled.join() === [0, 1, 2, 3, 4, 5, 6, 7].filter((i) => !c.filled.some(([f]) => f === i)).join() &&
      got.figures.facesDrawn === c.filled.length, `culled in the table ${culled}, ${got.figures.facesDrawn} faces drawn`);
    check(wrong.length === 0, `the solid of pass ${c.pass}: ${c.filled.length} faces filled, ${c.filled.map(([i, colour]) =>
      `${i} in ${colour}`).join(', ')}, as the closed form has them${wrong.length ? ` (${wrong.join('; ')})` : ''}`);
  }
  await page.close();
}

// The solid of a pass against octa's own trace of it: the square roots'
// arguments in the order the faces are built (face g, then g + 4), and the
// faces' fills, colour and page, in the order they were made.
function solidAgainstTrace(d, lines) {
  const roots = lines.filter((l) => l.startsWith('sqrt ')).map((l) => Number(l.split(/ +/)[1]));
  const order = [0, 4, 1, 5, 2, 6, 3, 7];
  const fills = lines.filter((l) => l.startsWith('face ')).map((l) => /colour (\S+) page (\S+)/.exec(l).slice(1).join(' '));
  const ours = d.faces.filter((f) => f.filled >= 0).sort((a, b) => a.filled - b.filled)
    .map((f) => `${(f.colour & 0xFF).toString(16).padStart(2, '0')} ${d.page.toString(16).padStart(4, '0')}`);
  check(roots.length === 8 && order.every((f, k) => d.faces[f].sumOfSquares === roots[k]) && fills.join() === ours.join(),
    `the solid of pass ${d.pass} against the native trace: square roots of ${roots.join(' ')}; fills ${ours.join(', ')}, ` +
    `the trace's ${fills.join(', ')}`);
}

// Pointing at a pixel of the span just written names the face being filled
// and lights its row; pointing at a face's row outlines its fill's
// triangle on its page.
async function painters(page) {
  await step(page, 'face');
  await step(page, 'span');
  const got = await page.evaluate(() => {
    const { model } = window.octaInspector;
    const s = model.lastSpan();
    const d = model.solid();
    const x = s.firstPixel % 320 + (s.pixels >> 1), y = Math.floor(s.firstPixel / 320);
    const picture = document.getElementById(`picture-${s.page.toString(16).padStart(4, '0')}`);
    picture.scrollIntoView({ block: 'center' });
    const r = picture.getBoundingClientRect();
    return { s, d, at: [r.left + (x + 0.5) / 320 * r.width, r.top + (y + 0.5) / 200 * r.height], x, y };
  });
  await page.mouse.move(got.at[0], got.at[1]);
  const pointed = await page.evaluate(() => ({
    lit: [...document.querySelectorAll('#faces tbody tr')].findIndex((tr) => tr.classList.contains('lit')),
    info: document.getElementById(`info-${window.octaInspector.pointed.page.toString(16).padStart(4, '0')}`).textContent }));
  const filling = got.d.faces.reduce((best, f, i) => (f.filled > (best < 0 ? -1 : got.d.faces[best].filled) ? i : best), -1);
  check(filling >= 0 && got.d.faces[filling].colour === got.s.colour && pointed.lit === filling &&
    pointed.info.includes(`Face ${filling} of pass ${got.d.pass} painted it`),
    `pointing at ${got.x}, ${got.y} of the span just written names face ${filling} and lights its row: "${pointed.info}"`);
  // A corner, outside the solid: the background's band.
  const corner = await page.evaluate((name) => {
    const picture = document.getElementById(`picture-${name}`);
    const r = picture.getBoundingClientRect();
    return [r.left + 5.5 / 320 * r.width, r.top + 5.5 / 200 * r.height];
  }, got.s.page.toString(16).padStart(4, '0'));
  await page.mouse.move(corner[0], corner[1]);
  const band = await page.evaluate(() => {
    const { pointed } = window.octaInspector;
    return { colour: pointed.colour, info: document.getElementById(`info-${pointed.page.toString(16).padStart(4, '0')}`).textContent,
      lit: [...document.querySelectorAll('#faces tbody tr')].some((tr) => tr.classList.contains('lit')) };
  });
  const colourHex = `0x${band.colour.toString(16).toUpperCase().padStart(2, '0')}`;
  check(band.info.includes(`The background painted it in pass ${got.d.pass}: its band of colour ${colourHex}, bank 2,`) &&
    !band.lit, `pointing at 5, 5 names the background's band, no face lit: "${band.info}"`);
  const row = await page.$eval(`#faces tbody tr:nth-child(${filling + 1})`, (tr) => {
    tr.scrollIntoView({ block: 'center' });
    const r = tr.getBoundingClientRect();
    return [r.left + 10, r.top + r.height / 2];
  });
  await page.mouse.move(row[0], row[1]);
  const points = await page.evaluate((page) => document.querySelector(`#picture-${page} ~ svg polygon`)?.getAttribute('points'),
    got.s.page.toString(16).padStart(4, '0'));
  const f = got.d.faces[filling].fill;
  const want = [0, 1, 2].map((i) => `${f[2 * i] + 0.5},${f[2 * i + 1] + 0.5}`).join(' ');
  check(points === want, `pointing at face ${filling}'s row outlines its fill (${f.join(' ')}) on its page: "${points}"`);
}

// Stepping span by span, the beam moves on by what the accesses between
// two stops cost on the cost clock (the page says the costs), give or take
// the one access that ends a span, and the spans are written while the
// other page is on screen.
async function beamWhileDrawing(page) {
  await step(page, 'face');
  let before = null;
  const seen = [];
  for (let k = 0; k < 6; ++k) {
    await step(page, 'span');
    const now = await page.evaluate(() => {
      const { model } = window.octaInspector;
      return { beam: model.beam(), lines: traceLinesOf(model.trace()), drawn: model.backPage(),
        latched: model.latchedStart(), clock: document.getElementById('beam-clock').textContent };
      function traceLinesOf(t) { return t.split('\n').filter((l) => l && !l.startsWith('#')); }
    });
    if (before) {
      const b = now.beam;
      const cost = { 'in ': b.portAccess, 'out ': b.portAccess, 'outw ': b.portAccess, 'store ': b.store,
        'storew ': b.store, 'key ': b.keyCheck };
      const instructions = now.lines.slice(before.lines.length)
        .reduce((sum, l) => sum + (Object.entries(cost).find(([start]) => l.startsWith(start))?.[1] ?? 0), 0);
      const perInstruction = 25175000 / 1000 / b.instructionsPerMs;
      const dot = (m) => m.frame * 800 * b.linesPerFrame + m.dot;
      const moved = dot(b.now) - dot(before.beam.now);
      seen.push({ moved, want: instructions * perInstruction, line: b.now.line,
        ok: Math.abs(moved - instructions * perInstruction) <= b.portAccess * perInstruction + 1 &&
          b.now.line < b.displayEnd && now.drawn !== now.latched });
    }
    before = now;
  }
  check(seen.every((s) => s.ok) && before.clock.includes(`${before.beam.portAccess} instructions`),
    `span by span the beam moves by the cost of the span's accesses, on displayed lines while the other page is shown: ` +
    seen.map((s) => `${s.moved} dots for ${s.want.toFixed(0)} at line ${s.line}`).join(', '));
}

// The value each register got last in a trace's pass, by the register's
// name in the trace.
function lastWrites(lines) {
  const last = {};
  for (const l of lines) {
    const m = /^outw? +\S+ +\S+ +(.+?) = ([0-9a-f]{2})/.exec(l);
    if (m) last[m[1]] = parseInt(m[2], 16);
  }
  return last;
}

// At each kind of stop the registers shown, in the table too, are what the
// trace's accesses so far left: each register the pass wrote holds the last
// value written. After a span its last store is the trace's last access,
// and the Map Mask the planes that store reached.
async function registersAtStops(page) {
  for (const kind of ['span', 'span', 'span', 'face', 'span', 'pass', 'flip', 'flip', 'span']) {
    await step(page, kind);
    const [rows, cells, trace] = await page.evaluate(() => [window.octaInspector.model.registers().rows,
      [...document.querySelectorAll('#registers td')].map((td) => td.textContent), window.octaInspector.model.trace()]);
    const lines = traceBody(trace);
    const last = lastWrites(lines);
    const differ = rows.filter((r, i) => (r.name in last && r.value !== last[r.name]) ||
      !cells[i].startsWith(`0x${r.value.toString(16).toUpperCase().padStart(2, '0')}`));
    let spanRight = true;
    if (kind === 'span') {
      const m = /^store +\S+ +\S+ +planes ([01]{4})/.exec(lines.at(-1));
      spanRight = m !== null && rows[0].value === parseInt(m[1], 2) && last['Map Mask'] === parseInt(m[1], 2);
    }
    check(differ.length === 0 && spanRight, `stopped after ${kind === 'flip' ? 'a moment of the flip' : `one ${kind}`}: ` +
      `the registers are what the trace left, up to its last access '${lines.at(-1)}'` +
      (differ.length ? ` (${differ.map((r) => `${r.name} ${r.value}`).join(', ')} differ)` : '') +
      (spanRight ? '' : ' (the Map Mask is not the last store\'s planes)'));
  }
}

// The flip: a stop after the start address is written, then one where the
// retrace takes it over. The beam's moments agree with the trace of that
// pass: the status reads between them, one line of the beam each, are the
// lines from one moment to the other, and each read what the beam's timing
// says for its line.
async function flipMoments(page) {
  let stopped;
  do {
    await step(page, 'flip');
    stopped = await page.evaluate(() => window.octaInspector.model.stopped());
  } while (stopped !== 4);
  const atWrite = await page.evaluate(() => {
    const { model } = window.octaInspector;
    const name = (p) => p.toString(16).padStart(4, '0');
    return { beam: model.beam(), trace: model.trace(), registers: model.registers(),
      heading: document.getElementById(`heading-${name(model.registers().written)}`).textContent,
      onScreen: document.getElementById(`heading-${name(model.registers().latched)}`).textContent };
  });
  check(atWrite.onScreen.endsWith(': on screen; drawn next, after the retrace'),
    `at the start address write the page on screen is headed "${atWrite.onScreen}"`);
  const writeLines = traceBody(atWrite.trace);
  const w = atWrite.beam.written;
  check(atWrite.registers.written === w.start && atWrite.registers.latched !== w.start &&
    /Start Address Low/.test(writeLines.at(-2)) && /^in +3da/.test(writeLines.at(-1)) &&
    atWrite.heading.includes('shown from the next retrace'),
  `stopped after the start address ${w.start.toString(16)} was written, at line ${w.line}: not yet latched ` +
    `("${atWrite.heading}"), the trace ending with the write and the first status read`);
  await step(page, 'flip');
  const atTake = await page.evaluate(() => ({ beam: window.octaInspector.model.beam(), trace: window.octaInspector.model.trace(),
    stopped: window.octaInspector.model.stopped(), registers: window.octaInspector.model.registers() }));
  const b = atTake.beam;
  const lines = traceBody(atTake.trace);
  const write = lines.findLastIndex((l) => /Start Address Low/.test(l));
  const high = lines.findLast((l) => /Start Address High/.test(l));
  const retrace = lines.findIndex((l, i) => i > write && l.startsWith('retrace '));
  const reads = lines.slice(write + 1, retrace).filter((l) => l.startsWith('in     3da'));
  const zone = (line) => (line >= b.retraceStart && line < b.retraceEnd ? 'retrace' : line >= b.displayEnd ? 'blanking' : 'display');
  // On the cost clock each status read takes its instructions' time: the
  // k-th read after the write is at written + k * that, and the read
  // whose time reaches the latch point meets the retrace.
  const perRead = b.portAccess * 25175000 / 1000 / b.instructionsPerMs;  // dots: the dot clock is 25.175 MHz
  const dotOf = (m) => m.frame * 800 * b.linesPerFrame + m.dot;
  const gap = dotOf(b.taken) - dotOf(w);
  const zoneAt = (dot) => zone(Math.floor(dot / 800) % b.linesPerFrame);
  const wrong = reads.filter((l, i) => {
    const at = dotOf(w) + (i + 1) * perRead;
    return ![at - 2, at + 2].some((d) => l.endsWith(`Input Status 1: ${zoneAt(d)}`));
  });
  const lineOf = (m) => m.frame * b.linesPerFrame + m.line;
  check(atTake.stopped === 5 && retrace === lines.length - 1 && b.taken.start === w.start &&
    lines[retrace] === `retrace start ${w.start.toString(16).padStart(4, '0')}` &&
    parseInt(/= ([0-9a-f]{2})/.exec(high)[1], 16) << 8 === w.start && b.written.line === w.line &&
    Math.abs(reads.length - (Math.ceil(gap / perRead) - 1)) <= 1 && b.taken.line === b.latch && wrong.length === 0 &&
    atTake.registers.latched === w.start,
  `taken over at line ${b.taken.line} of frame ${b.taken.frame}, written at line ${w.line} of frame ${w.frame}: ` +
    `${gap} dots, and the trace has ${reads.length} status reads of ${perRead.toFixed(1)} dots each between them, ` +
    `each reading what its time's line is (${wrong.length} not)`);
}

// Pointing at a pixel of the screen, of a page's picture or of a plane,
// with the mouse, a tap or the arrow keys, tells the byte the model holds
// there and marks it in its plane, its page and the DAC.
async function pointing(page) {
  const cases = [
    ['screen', 160, 100], ['screen', 0, 0], ['picture-0000', 319, 199], ['picture-4000', 161, 57],
    ['plane-4000-2', 40, 120], ['plane-0000-3', 79, 0],
  ];
  const report = () => page.evaluate(() => {
    const { model, pointed, dacColumns } = window.octaInspector;
    const words = model.planes();
    const name = (p) => p.toString(16).padStart(4, '0');
    const offset = (pointed.page + 80 * pointed.y + (pointed.x >> 2)) & 0xFFFF;
    const byte = (words[offset] >>> (8 * (pointed.x % 4))) & 0xFF;
    const picture = document.getElementById(`picture-${name(pointed.page)}`);
    const [r, g, b] = picture.getContext('2d').getImageData(pointed.x, pointed.y, 1, 1).data;
    const colour = model.palette()[byte];
    const box = (canvas, w, h) => {
      const o = canvas.parentElement.querySelector('.mark');
      if (!o) return null;
      const c = canvas.getBoundingClientRect(), m = o.getBoundingClientRect();
      return [Math.round((m.left - c.left) / c.width * w), Math.round((m.top - c.top) / c.height * h)];
    };
    const hex = (v, n) => `0x${v.toString(16).toUpperCase().padStart(n, '0')}`;
    const info = document.getElementById(`info-${name(pointed.page)}`).textContent;
    return { pointed, byte, offset, picturePixel: r === (colour & 0xFF) && g === (colour >> 8 & 0xFF) && b === (colour >> 16 & 0xFF),
      plane: box(document.getElementById(`plane-${name(pointed.page)}-${pointed.x % 4}`), 80, 200),
      inPicture: box(picture, 320, 200), dac: box(document.getElementById('dac'), dacColumns, Math.ceil(256 / dacColumns)), dacColumns,
      told: info.includes(`x ${pointed.x}, y ${pointed.y}`) && info.includes(`byte ${hex(offset, 4)}`) &&
        info.includes(`colour ${hex(byte, 2)}`) && info.includes(`plane ${pointed.x % 4}`),
      dacTold: document.getElementById('info-dac').textContent.includes(`entry ${hex(byte, 2)}`),
      latched: model.latchedStart() };
  });
  const agrees = (got, x, y, page) => got.pointed.x === x && got.pointed.y === y && got.pointed.page === page &&
    got.pointed.colour === got.byte && got.pointed.offset === got.offset && got.picturePixel && got.told && got.dacTold &&
    got.plane?.[0] === x >> 2 && got.plane?.[1] === y && got.inPicture?.[0] === x && got.inPicture?.[1] === y &&
    got.dac?.[0] === got.byte % got.dacColumns && got.dac?.[1] === Math.floor(got.byte / got.dacColumns);
  const ways = [
    ['pointing at', (x, y) => page.mouse.move(x, y)],
    ['tapping', (x, y) => page.touchscreen.tap(x, y)],
  ];
  for (const [way, go] of ways) {
    // The mouse is kept off the canvases while the taps scroll them under it.
    if (way === 'tapping') await page.mouse.move(2, 2);
    for (const [id, x, y] of cases) {
      const [w, h] = id === 'screen' || id.startsWith('picture') ? [320, 200] : [80, 200];
      const at = await page.$eval(`#${id}`, (c, cx, cy, cw, ch) => {
        c.scrollIntoView({ block: 'center' });
        const q = c.getBoundingClientRect();
        return [q.left + (cx + 0.5) / cw * q.width, q.top + (cy + 0.5) / ch * q.height];
      }, x, y, w, h);
      await go(at[0], at[1]);
      const got = await report();
      if (process.env.DEBUG) console.log(id, at, JSON.stringify(got));
      const plane = id.startsWith('plane') ? Number(id.at(-1)) : null;
      const px = plane === null ? x : 4 * x + plane;
      const pageOf = id === 'screen' ? got.latched : parseInt(id.slice(-4).replace(/^.*-/, ''), 16);
      const wantPage = id.startsWith('plane') ? parseInt(id.split('-')[1], 16) : pageOf;
      check(agrees(got, px, y, wantPage), `${way} ${id} at ${x}, ${y}: pixel ${px}, ${y} of page ${wantPage.toString(16)}, ` +
        `byte ${got.offset.toString(16)} of plane ${px % 4} holds ${got.byte}, as told, shown and marked`);
    }
  }
  // The arrow keys, from the middle of the picture that gets the focus.
  await focusByKeys(page, '#picture-4000');
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown']) await page.keyboard.press(key);
  const keyed = await report();
  check(agrees(keyed, 162, 101, 0x4000), `the arrow keys on page 4000's picture: pixel ${keyed.pointed.x}, ${keyed.pointed.y}`);
  await focusByKeys(page, '#dac');
  await page.keyboard.press('ArrowDown');
  const entry = await page.evaluate(() => [window.octaInspector.pointed.entry, document.getElementById('info-dac').textContent,
    window.octaInspector.dacColumns]);
  // From the middle entry (the middle row and column) one row down.
  const columns = entry[2], below = ((Math.ceil(256 / columns) >> 1) + 1) * columns + (columns >> 1);
  check(entry[0] === below && entry[1].startsWith(`DAC entry 0x${below.toString(16).toUpperCase()}: red`),
    `the arrow keys on the DAC (${columns} a row): ${entry[1]}`);
  // A tap on an entry of the DAC, row 9, column 3.
  await tapDac(page, 9, 3);
}

// A tap (or the mouse) on the DAC's entry in row `row`, column `column`, as
// many a row as the card lays out: that entry is pointed at and told.
async function tapDac(page, row, column, mouse = false) {
  const cell = await page.$eval('#dac', (c, row, column) => {
    c.scrollIntoView({ block: 'center' });
    const r = c.getBoundingClientRect();
    return [r.left + (column + 0.5) / c.width * r.width, r.top + (row + 0.5) / c.height * r.height, c.width];
  }, row, column);
  if (mouse) await page.mouse.move(cell[0], cell[1]);
  else await page.touchscreen.tap(cell[0], cell[1]);
  const want = row * cell[2] + column;
  const tapped = await page.evaluate((i) => [window.octaInspector.pointed.entry, document.getElementById('info-dac').textContent,
    window.octaInspector.model.dac().slice(3 * i, 3 * i + 3).join(' ')], want);
  const name = `0x${want.toString(16).toUpperCase()}`;
  // The bank list names the rows as laid out: bank b's entries 64 b to 64 b + 63.
  const banks = await page.$$eval('#banks li', (items) => items.map((li) => li.textContent));
  const rows = banks.every((text, b) => text.startsWith(`rows ${Math.floor(64 * b / cell[2])} to ${Math.floor((64 * b + 63) / cell[2])}, bank ${b} `));
  check(tapped[0] === want && tapped[1].startsWith(`DAC entry ${name}: red ${tapped[2].split(' ')[0]}, `) && rows,
    `${mouse ? 'the mouse' : 'a tap'} on the DAC, ${cell[2]} entries a row, at row ${row}, column ${column}: ${tapped[1]}; ${banks[1]}`);
}

// Playing, the figures are the last complete pass's, whole.
async function whilePlaying(page) {
  await page.evaluate(() => window.octaInspector.setPaused(false));
  // The texts written as it goes on are the stop's; the next are a pass's.
  await page.waitForFunction(() => window.octaInspector.passShown() === 1 &&
    /^pass \d+$/.test(document.getElementById('figures-title').textContent));
  const seen = [];
  for (let i = 0; i < 5; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 300));
    seen.push(await page.evaluate(() => {
      const rows = Object.fromEntries([...document.querySelectorAll('#figures tr')]
        .map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]));
      const f = window.octaInspector.model.figures(1);
      return { f, rows, title: document.getElementById('figures-title').textContent, shown: window.octaInspector.passShown() };
    }));
  }
  // The table is written a few times a second: it is checked whole by
  // itself, the module's figures beside it.
  const whole = seen.every(({ f, rows, title, shown }) => shown === 1 && f.spans > 0 && f.keyChecks === 1 &&
    Number(rows.spans) > 0 && rows['faces culled'] === String(8 - Number(rows['faces drawn'])) && /^pass \d+$/.test(title));
  check(whole, `playing, the figures are of the last complete pass: ${seen.map(({ rows, title }) => `${title}: ${rows.spans} spans, ` +
    `${rows['faces culled']} faces culled`).join('; ')}`);
  await page.evaluate(() => window.octaInspector.setPaused(true));
}

// Every control and the DAC are reached by Tab; space on a focused button
// presses it; the keys are listed; every canvas has a name; a heading.
async function keyboard(page) {
  const reached = new Set();
  await page.focus('body');
  for (let i = 0; i < 30; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName.toLowerCase()));
  }
  const wanted = ['pause', 'step-pass', 'step-face', 'step-span', 'step-flip', 'speed', 'download', 'tour', 'a', 'screen',
    'picture-0000', 'picture-4000', 'dac'];
  check(wanted.every((id) => reached.has(id)), `Tab reaches ${wanted.filter((id) => reached.has(id)).join(', ')}` +
    `${wanted.some((id) => !reached.has(id)) ? `, not ${wanted.filter((id) => !reached.has(id)).join(', ')}` : ''}`);
  // Space pauses or plays wherever the focus is, a focused button too;
  // Enter works the focused button.
  const state = () => page.evaluate(() => [window.octaInspector.model.stopped(), window.octaInspector.model.pass(),
    document.getElementById('pause').textContent]);
  await page.evaluate(() => window.octaInspector.setPaused(true));
  // The pause button names what it does next: "pause" while it plays.
  const keyCases = [['#step-pass', 'Space', 'pause'], ['#step-span', 'Space', 'play'], ['#speed', 'Space', 'pause'],
    ['#pause', 'Space', 'play'], ['#screen', 'Space', 'pause']];
  const keyed = [];
  for (const [id, key, want] of keyCases) {
    await page.focus(id);
    await page.keyboard.press(key);
    const after = await state();
    keyed.push({ id, ok: after[2] === want && after[0] === 0, now: after[2] });  // stopped at a frame: no step
  }
  check(keyed.every((k) => k.ok), `Space on a focused ${keyed.map((k) => `${k.id} leaves "${k.now}"`).join(', ')}, ` +
    `and steps nothing${keyed.some((k) => !k.ok) ? `: not ${keyed.filter((k) => !k.ok).map((k) => k.id).join(' ')}` : ''}`);
  await page.focus('#step-pass');
  await page.keyboard.press('Enter');
  const [stopped, , paused] = await state();
  check(stopped === 1 && paused === 'play', `Enter on a focused "one pass" presses it: stopped at ${stopped}, "${paused}"`);
  const named = await page.evaluate(() => ({
    keys: [...document.querySelectorAll('#keys kbd')].map((k) => k.textContent),
    // The loupe only repeats what the info lines tell: hidden from readers.
    unnamed: [...document.querySelectorAll('canvas:not([aria-hidden="true"])')].filter((c) => !c.getAttribute('aria-label')).map((c) => c.id),
    canvases: document.querySelectorAll('canvas:not([aria-hidden="true"])').length,
    heading: document.querySelector('h1')?.textContent,
  }));
  check(['Space', 'P', 'F', 'S', 'R', 'T', 'Enter'].every((k) => named.keys.includes(k)) && named.unnamed.length === 0 && named.heading,
    `the keys on the page (${named.keys.join(' ')}), all ${named.canvases} canvases named` +
    `${named.unnamed.length ? ` but ${named.unnamed.join(' ')}` : ''}, a heading "${named.heading}"`);
}

// No overlap, nothing cut off or scrolling sideways from 360 px up, the
// width used at 1280 px, enough contrast, and nothing moves when the
// pointer does.
async function layouts() {
  for (const [width, height, touch] of [[360, 640, true], [390, 844, true], [460, 800, false], [500, 900, false], [700, 800, false], [1280, 800, false],
    [1920, 1080, false]]) {
    const page = await openInspector({ width, height, hasTouch: touch, isMobile: touch });
    await page.evaluate(() => window.octaInspector.setPaused(true));
    await step(page, 'span');
    const faults = await layoutFaults(page);
    const [cut, cards] = await page.evaluate(() => [
      [...document.querySelectorAll('.info, .page-heading, #stop')].filter((e) => e.scrollHeight > e.clientHeight + 1).map((e) => e.id),
      [...document.querySelectorAll('.card')].map((c) => c.getBoundingClientRect()).map((r) => ({ top: r.top, right: r.right }))]);
    const wide = width < 1280 || (cards[2].top === cards[0].top && Math.max(...cards.map((c) => c.right)) >= width - 40);
    // Every DAC entry a cell of at least 24 x 24 CSS px, all 256 of them there.
    const dac = await page.$eval('#dac', (c) => { const r = c.getBoundingClientRect(); return { w: r.width / c.width, h: r.height / c.height, cells: c.width * c.height, columns: c.width }; });
    check(dac.w >= 24 && dac.h >= 24 && dac.cells >= 256, `${width}x${height}: the DAC's cells are ${dac.w.toFixed(1)} x ` +
      `${dac.h.toFixed(1)} CSS px, ${dac.columns} a row`);
    check(faults.length === 0 && cut.length === 0 && wide, `${width}x${height}${touch ? ' (touch)' : ''}: nothing overlaps, ` +
      `is cut off or scrolls sideways${width >= 1280 ? ', the pages side by side across the width' : ''}` +
      (faults.length || cut.length ? `:\n  ${[...faults, ...cut.map((id) => `${id} does not hold its text`)].join('\n  ')}` : ''));
    // Stepping and pausing: the controls, the screen and every picture stay
    // where they are, and the stop's text fits its space.
    const places = () => page.evaluate(() => ({
      boxes: ['pause', 'step-pass', 'step-face', 'step-span', 'step-flip', 'speed', 'screen', 'picture-0000', 'dac']
        .map((id) => { const r = document.getElementById(id).getBoundingClientRect(); return `${id} ${r.left},${r.top},${r.width}`; }),
      overflow: document.getElementById('stop').scrollHeight > document.getElementById('stop').clientHeight + 1,
    }));
    const first = await places();
    const movedAt = [];
    for (const kind of ['pass', 'face', 'span', 'flip', 'flip', 'face', 'span', 'pause', 'pause', 'pass']) {
      if (kind === 'pause') await page.click('#pause');
      else await step(page, kind);
      const now = await places();
      const moved = now.boxes.filter((b, i) => b !== first.boxes[i]);
      if (moved.length || now.overflow) movedAt.push(`${kind}: ${moved.join('; ')}${now.overflow ? ' (the stop text overflows)' : ''}`);
    }
    check(movedAt.length === 0, `${width}x${height}: stepping and pausing move no control or picture, the stop text fits` +
      (movedAt.length ? `:\n  ${movedAt.join('\n  ')}` : ''));
    if (width <= 390) await tapDac(page, 21, 3);  // 12 a row: the last entry, 255
    await page.evaluate(() => window.octaInspector.setPaused(true));
    if (width === 360 || width === 1280) {
      // At a face's stop, with a face's row pointed at and a pixel too.
      await step(page, 'face');
      await page.focus('#faces tbody tr');
      const axe = await axeFaults(page);
      check(axe.length === 0, `${width}x${height}: axe-core finds no WCAG 2.1 A or AA violation` +
        (axe.length ? `:\n  ${axe.join('\n  ')}` : ''));
    }
    if (width === 1280) {
      const boxes = () => page.evaluate(() => [...document.querySelectorAll('body *')].filter((e) => !e.closest('.mark, .outline, #loupe'))
        .map((e) => { const r = e.getBoundingClientRect(); return `${r.left},${r.top},${r.width},${r.height}`; }));
      const before = await boxes();
      for (const id of ['dac', 'screen', 'plane-0000-1', 'picture-4000', 'dac']) {
        const r = await page.$eval(`#${id}`, (c) => { const q = c.getBoundingClientRect(); return [q.left + q.width / 3, q.top + q.height / 3]; });
        await page.mouse.move(r[0], r[1]);
      }
      const after = await boxes();
      const moved = before.filter((b, i) => b !== after[i]).length;
      check(before.length === after.length && moved === 0, `nothing moves when the pointer does (${moved} boxes moved)`);
      // The mouse over a plane's picture shows the loupe clear of it; off
      // the pictures, on the DAC, the loupe goes.
      const over = await page.$eval('#plane-4000-2', (c) => { c.scrollIntoView({ block: 'center' }); const q = c.getBoundingClientRect(); return [q.left + q.width / 2, q.top + q.height / 2]; });
      await page.mouse.move(over[0], over[1]);
      const hovered = await loupeState(page);
      const [l, t, r, b] = hovered.rect ?? [];
      check(hovered.shown && hovered.loupeFrom === 'plane-4000-2' && hovered.wrong.length === 0 && hovered.centre === hovered.named &&
        (over[0] < l || over[0] > r || over[1] < t || over[1] > b), `the mouse over plane 2 of page 4000 shows the loupe at ` +
        `${hovered.pointed}, clear of the mouse${hovered.wrong?.length ? ` (${hovered.wrong.slice(0, 3).join('; ')})` : ''}`);
      await tapDac(page, 9, 3, true);  // 16 a row: entry 0x93
      const left = await loupeState(page);
      check(!left.shown, 'the mouse off the pictures: no loupe');
      const playing = await contrastFaults(page);
      check(playing.length === 0, `text at least 4.5:1 and controls 3:1${playing.length ? `:\n  ${playing.join('\n  ')}` : ''}`);
    }
    await page.close();
  }
}

try {
  const page = await openInspector({ width: 800, height: 600 });
  await page.keyboard.press('KeyQ');
  await page.evaluate(() => window.octaInspector.setPaused(true));

  // Three passes on, one at a time, from wherever playing got to.
  const passNow = () => page.evaluate(() => [window.octaInspector.model.pass(), window.octaInspector.model.passEnded()]);
  const [first, ended] = await passNow();
  for (let i = 0; i < 3; ++i) await page.evaluate(() => window.octaInspector.step('pass'));
  const [lastPass, lastEnded] = await passNow();
  check(lastPass === first + (ended ? 3 : 2) && lastEnded, `three pass steps from pass ${first} end pass ${lastPass}`);
  await picturesShowModel(page, `after pass ${lastPass}`);
  // At the pass's end: the page its faces went into, and the page on screen.
  const [headings, drawnInto] = await page.evaluate(() => [
    ['0000', '4000'].map((p) => document.getElementById(`heading-${p}`).textContent),
    window.octaInspector.model.backPage() ^ 0x4000]);
  const drawnHeading = headings[drawnInto ? 1 : 0];
  const otherHeading = headings[drawnInto ? 0 : 1];
  check(drawnHeading.includes('drawn in this pass') && !otherHeading.includes('drawn'),
    `after a pass step the headings name the page drawn in it: "${headings.join('" / "')}"`);

  // The pass's figures and trace against octa's own trace of it, run on
  // the same clock; and what it did but read the status against octa
  // --trace's, on the clock that moves only with those reads.
  // One pass more: the last pass octa traces ends with the key it presses.
  const native = execFileSync(costTrace, [String(lastPass + 2)], { maxBuffer: 256 << 20 }).toString();
  const lines = passSection(native, lastPass);
  const virtual = execFileSync(octa, ['--trace', '-', '--frames', String(lastPass + 2)], { maxBuffer: 256 << 20 }).toString();
  {
    const work = (l) => !l.startsWith('in ') && !l.startsWith('retrace ');
    const ours = lines.filter(work), theirs = passSection(virtual, lastPass).filter(work);
    const differ = ours.findIndex((l, i) => l !== theirs[i]);
    const reads = (section) => section.filter((l) => l.startsWith('in ')).length;
    check(differ < 0 && ours.length === theirs.length && reads(lines) < reads(passSection(virtual, lastPass)),
      `on either clock pass ${lastPass} makes the same ${ours.length} accesses but status reads, line for line; on the ` +
      `cost clock it polls ${reads(lines)} times, on octa --trace's ${reads(passSection(virtual, lastPass))}` +
      (differ < 0 ? '' : ` (line ${differ}: '${ours[differ]}', not '${theirs[differ]}')`));
  }
  const count = (test) => lines.filter(test).length;
  const [figures, trace] = await page.evaluate(() => [window.octaInspector.model.figures(), window.octaInspector.model.trace()]);
  const expected = {
    byteStores: count((l) => l.startsWith('store ')), wordStores: count((l) => l.startsWith('storew ')),
    spans: count((l) => l.startsWith('span ')), facesDrawn: count((l) => l.startsWith('face ')),
    squareRoots: count((l) => l.startsWith('sqrt ')), portReads: count((l) => l.startsWith('in ')),
    retraces: count((l) => l.startsWith('retrace ')), keyChecks: count((l) => l.startsWith('key ')),
  };
  for (const [name, n] of Object.entries(expected)) check(figures[name] === n, `${name}: ${figures[name]}, the native trace ${n}`);
  solidAgainstTrace(await page.evaluate(() => window.octaInspector.model.solid()), lines);
  const writes = {};
  for (const l of lines) {
    const m = /^outw? +\S+ +\S+ +(.+?) = /.exec(l);
    if (m) writes[m[1]] = (writes[m[1]] ?? 0) + 1;
  }
  const sorted = (o) => JSON.stringify(Object.entries(o).sort());
  check(sorted(figures.portWrites) === sorted(writes),
    `port writes by register ${JSON.stringify(figures.portWrites)}, the native trace ${JSON.stringify(writes)}`);
  const header = native.split('\n').filter((l) => l.startsWith('#'));
  const traceLines = trace.split('\n');
  const wanted = [...header, ...lines, ''];
  const differ = wanted.findIndex((l, i) => traceLines[i] !== l);
  check(differ < 0 && traceLines.length === wanted.length, "this pass's trace is the native one's on the cost clock, line for line" +
    (differ < 0 ? '' : ` (line ${differ + 1}: '${traceLines[differ]}', not '${wanted[differ]}')`));

  // Into the faces of the next pass, then one span at a time.
  await page.evaluate(() => window.octaInspector.step('face'));
  for (let k = 0; k < 5; ++k) {
    const before = await modelPlanes(page);
    const span = await page.evaluate(() => { window.octaInspector.step('span'); return window.octaInspector.model.lastSpan(); });
    const after = await modelPlanes(page);
    const inSpan = new Set();
    const pageName = span.page ? '4000' : '0000';
    for (let i = span.firstPixel; i < span.firstPixel + span.pixels; ++i) inSpan.add(`${pageName}-${i % 4}:${i >> 2}`);
    const changed = [];
    for (const key of Object.keys(after))
      for (let i = 0; i < 16000; ++i) if (after[key][i] !== before[key][i]) changed.push(`${key}:${i}`);
    const outside = changed.filter((c) => !inSpan.has(c));
    const painted = [...inSpan].every((c) => { const [key, i] = c.split(':'); return after[key][Number(i)] === span.colour; });
    check(outside.length === 0 && painted && changed.length > 0,
      `one span step (row ${Math.floor(span.firstPixel / 320)}, ${span.pixels} pixels) changes exactly its pixels ` +
      `(${changed.length} changed, ${outside.length} outside it)`);
    await picturesShowModel(page, 'after the span');
  }
  // Stopped between two spans, the figures and the trace hold what the model
  // has done, no more: its spans are octa's own first spans of the pass, and
  // its last store is in the planes.
  {
    const pass = await page.evaluate(() => window.octaInspector.model.pass());
    const whole = execFileSync(octa, ['--trace', '-', '--frames', String(pass + 2)], { maxBuffer: 256 << 20 }).toString();
    const theirs = passSection(whole, pass);
    const [figures, trace] = await page.evaluate(() => [window.octaInspector.model.figures(), window.octaInspector.model.trace()]);
    const ours = trace.split('\n');
    const body = ours.slice(ours.findIndex((l) => !l.startsWith('#')), -1);
    const spans = (lines) => lines.filter((l) => l.startsWith('span '));
    const ourSpans = spans(body);
    const differ = ourSpans.findIndex((l, i) => l !== spans(theirs)[i]);
    check(ourSpans.length > 0 && differ < 0, `at a span's end the trace's spans are octa --trace's first of pass ${pass}` +
      (differ < 0 ? '' : ` ('${ourSpans[differ]}', not '${spans(theirs)[differ]}')`));
    const [, offset, value, mask] = /^store +(\S+) +(\S+) +planes (\S+)/.exec(body.findLast((l) => l.startsWith('store ')));
    const words = await page.evaluate(() => Array.from(window.octaInspector.model.planes()));
    const made = [...mask].reverse().every((bit, p) => bit === '0' ||
      ((words[parseInt(offset, 16)] >>> (8 * p)) & 0xFF) === parseInt(value, 16));
    check(made, `and its last store, ${offset} ${value} planes ${mask}, is in the planes`);
    const count = (start) => body.filter((l) => l.startsWith(start)).length;
    check(figures.spans === count('span ') && figures.byteStores === count('store '),
      `and the figures count what it holds: ${figures.spans} spans, ${figures.byteStores} byte stores`);
  }
  await beamWhileDrawing(page);
  await painters(page);
  await spanOutlines(page);
  await registersAtStops(page);
  await flipMoments(page);
  await pointing(page);
  await whilePlaying(page);
  await keyboard(page);
  await page.close();
  await layouts();
  await solidCard();
  await tour();
  await touch();
  await loupeByTouch();
  check(complaints.length === 0, `no console error or warning${complaints.length ? ':\n  ' + complaints.join('\n  ') : ''}`);
} catch (e) {
  broke(e);
} finally {
  await browser.close();
  server.close();
}
process.exit(exitStatus());
