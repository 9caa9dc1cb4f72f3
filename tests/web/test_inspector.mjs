// End-to-end tests of the inspector page in the machine's own Chromium,
// headless, served from 127.0.0.1:
//
//   node test_inspector.mjs SITE_DIR OCTA
//
// After stepping, every plane picture is the model's plane bytes through the
// palette; one span step changes exactly that span's pixels; and a pass's
// figures and trace are those of `OCTA --trace` for the same pass.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { broke, check, collectComplaints, exitStatus, launchChromium } from './browser.mjs';
import { serveSite } from './site_server.mjs';

const [site, octa] = process.argv.slice(2);
if (!site || !octa) {
  console.error('usage: node test_inspector.mjs SITE_DIR OCTA');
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

try {
  const page = await browser.newPage();
  collectComplaints(page, complaints);
  await page.goto(`${origin}/inspector.html`);
  await page.waitForFunction(() => window.octaInspector?.sleeping);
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

  // The pass's figures and trace against octa's own trace of it.
  // One pass more: the last pass octa traces ends with the key it presses.
  const native = execFileSync(octa, ['--trace', '-', '--frames', String(lastPass + 2)], { maxBuffer: 256 << 20 }).toString();
  const lines = passSection(native, lastPass);
  const count = (test) => lines.filter(test).length;
  const [figures, trace] = await page.evaluate(() => [window.octaInspector.model.figures(), window.octaInspector.model.trace()]);
  const expected = {
    byteStores: count((l) => l.startsWith('store ')), wordStores: count((l) => l.startsWith('storew ')),
    spans: count((l) => l.startsWith('span ')), facesDrawn: count((l) => l.startsWith('face ')),
    squareRoots: count((l) => l.startsWith('sqrt ')), portReads: count((l) => l.startsWith('in ')),
    retraces: count((l) => l.startsWith('retrace ')), keyChecks: count((l) => l.startsWith('key ')),
  };
  for (const [name, n] of Object.entries(expected)) check(figures[name] === n, `${name}: ${figures[name]}, the native trace ${n}`);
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
  check(differ < 0 && traceLines.length === wanted.length, "this pass's trace is octa --trace's, line for line" +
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
  const outlined = await page.evaluate(() => document.querySelectorAll('.outline').length);
  check(outlined >= 2, `the span is outlined on the screen and in its planes (${outlined} outlines)`);
  check(complaints.length === 0, `no console error or warning${complaints.length ? ':\n  ' + complaints.join('\n  ') : ''}`);
} catch (e) {
  broke(e);
} finally {
  await browser.close();
  server.close();
}
process.exit(exitStatus());
