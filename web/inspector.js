// The inspector: the demo's VGA laid open while it runs. The same system
// and model as the demo page, in a module of its own that logs every access
// and stops where it is asked to (inspector.cpp), run by the same runner
// (runner.js). This script only reads the model and shows what it holds:
// the screen and the beam, both pages as the CRT Controller would show them
// and plane by plane, the DAC, the registers and the pass in figures.
// Keys don't end the demo here; the controls step it.
//
// One notation throughout: 0x and hexadecimal for bytes, registers,
// offsets and colours, decimal for everything else; plane 0 first.
import createModule from './inspector-module.js';
import { startDemo } from './runner.js';

const stop = { frame: 0, pass: 1, face: 2, span: 3, flip: 4, written: 4, taken: 5 };
const facesPerSolid = 8;
const pages = [0x0000, 0x4000];
const $ = (id) => document.getElementById(id);
const hex = (v, digits = 2) => `0x${v.toString(16).toUpperCase().padStart(digits, '0')}`;
const pageName = (page) => hex(page, 4);
const idOf = (page) => page.toString(16).padStart(4, '0');  // as the pages' elements are named
// A span's k-th Map Mask and its planes, as the module words them.
const maskText = (span, k) => `${hex(span.masks[k] ?? 0)} (${span.planes[k] ?? 'no plane'})`;
// A 16.16 or other signed 32-bit figure, with its bits in hexadecimal.
const hex32 = (v) => `${v} (${hex(v >>> 0, 8)})`;
const minus = (v) => String(v).replace('-', '\u2212');
const triple = (v) => `(${v.map(minus).join(', ')})`;
const ordinal = (n) => `${n}${['th', 'st', 'nd', 'rd'][n] ?? 'th'}`;  // up to 8
const vertexNames = ['\u2212x', '\u2212y', '+x', '+y', '\u2212z', '+z'];
// While it plays the texts change a few times a second, not with every picture.
const textEvery = 250;

let shown = false;
const demo = await startDemo({
  createModule,
  run: (m) => m._inspectorRun(),
  onPicture: () => {
    render(false);
    if (!shown) performance.mark('octa-first-picture');
    shown = true;
  },
});
const m = demo.module;
// A text the module hands over: the bytes at `pointer` up to a zero.
const textAt = (pointer) => {
  const bytes = demo.view(Uint8Array, pointer);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
};
const json = (pointer) => JSON.parse(textAt(pointer));

// The model now, as the module holds it. `which` names a pass: 0 the one
// the stop shows, 1 the last complete one.
const model = {
  planes: () => demo.view(Uint32Array, m._webPlanes(), 0x10000),  // byte p of word a: plane p at a
  dac: () => demo.view(Uint8Array, m._webDac(), 256 * 3),  // 6-bit red, green, blue
  palette: demo.palette,
  figures: (which = 0) => json(m._inspectorFigures(which)),
  lastSpan: () => json(m._inspectorLastSpan()),
  trace: (which = 0) => textAt(m._inspectorTrace(which)),
  registers: () => json(m._inspectorRegisters()),
  solid: (which = 0) => json(m._inspectorSolid(which)),
  painter: (page, pixel) => json(m._inspectorPainter(page, pixel)),
  beam: () => json(m._inspectorBeam()),
  pass: () => m._inspectorPass(),
  passEnded: () => m._inspectorPassEnded() !== 0,
  stopped: () => m._inspectorStopped(),
  latchedStart: () => m._webDisplayStart(),
  backPage: () => m._webPageBeingDrawn(),
};
// The pass the figures and the trace are of: at a step's stop the pass so
// far, playing or paused at a frame the last complete one.
const passShown = () => (model.stopped() === stop.frame ? 1 : 0);

// --- the pictures ---
// Small canvases, read back by whoever checks them: kept in memory.
const contextOf = (canvas) => canvas.getContext('2d', { willReadFrequently: true });
const frameOf = (canvas) => {
  const frame = document.createElement('div');
  frame.className = 'frame';
  canvas.replaceWith(frame);
  frame.appendChild(canvas);
  return frame;
};
// Each page: a heading, its picture, its four planes of 80 x 200 bytes side
// by side, and what is pointed at.
const surfaces = new Map();  // canvas -> { page (or 'screen', 'dac'), plane }
const planeCanvases = pages.map((page) => {
  const card = $(`page-${idOf(page)}`);
  const heading = card.appendChild(document.createElement('h2'));
  heading.id = `heading-${idOf(page)}`;
  heading.className = 'page-heading';
  const picture = card.appendChild(Object.assign(document.createElement('canvas'),
    { id: `picture-${idOf(page)}`, width: 320, height: 200, className: 'picture', tabIndex: 0 }));
  picture.setAttribute('aria-label', `page ${pageName(page)} as the CRT Controller would show it`);
  frameOf(picture);
  surfaces.set(picture, { page });
  const planes = card.appendChild(document.createElement('div'));
  planes.className = 'planes';
  const canvases = [0, 1, 2, 3].map((p) => {
    const plane = planes.appendChild(document.createElement('div'));
    const canvas = plane.appendChild(Object.assign(document.createElement('canvas'),
      { id: `plane-${idOf(page)}-${p}`, width: 80, height: 200, tabIndex: -1 }));
    canvas.setAttribute('aria-label', `page ${pageName(page)}, plane ${p}`);
    frameOf(canvas);
    plane.appendChild(document.createElement('span')).textContent = `plane ${p}`;
    surfaces.set(canvas, { page, plane: p });
    return canvas;
  });
  const info = card.appendChild(document.createElement('p'));
  info.className = 'info';
  info.id = `info-${idOf(page)}`;
  info.textContent = 'Point at a pixel of the page or of a plane, tap it or move to it with the arrow keys.';
  info.setAttribute('aria-live', 'polite');
  return { picture, canvases, info };
});
const screen = $('screen');
screen.setAttribute('aria-label', 'the screen: the page the CRT Controller shows');
surfaces.set(screen, { page: 'screen' });
surfaces.set($('dac'), { page: 'dac' });

const screenContext = contextOf(screen);
const pictureContexts = planeCanvases.map((c) => contextOf(c.picture));
const planeContexts = planeCanvases.map((c) => c.canvases.map(contextOf));
// The DAC's canvas has a pixel an entry, `dacColumns` entries a row, as
// the page's style lays the DAC out (--dac-columns: 16, or 12 where 16
// would be under 24 CSS px each); a last row of 12 holds 4.
const dacCanvas = $('dac');
const dacContext = dacCanvas.getContext('2d');
let dacColumns = 0;
let dacImage = null;
let dacPixels = null;
function layDac() {
  const columns = Number(getComputedStyle(dacCanvas).getPropertyValue('--dac-columns')) || 16;
  if (columns === dacColumns) return false;
  dacColumns = columns;
  dacCanvas.width = columns;
  dacCanvas.height = Math.ceil(256 / columns);
  dacImage = new ImageData(dacCanvas.width, dacCanvas.height);
  dacPixels = new Uint32Array(dacImage.data.buffer);
  dacCanvas.setAttribute('aria-label', `the DAC's 256 entries, ${columns} a row`);
  return true;
}
layDac();
function drawDac() {
  dacPixels.set(model.palette());
  dacContext.putImageData(dacImage, 0, 0);
}
// When the card's width crosses 16 entries of 24 px, the entries are laid
// out again (the canvas's box is the style's alone, so nothing follows).
new ResizeObserver(() => {
  if (layDac()) render();
}).observe(dacCanvas);

// The module's pictures of the pages and planes, as views kept once (the
// module's memory does not move).
let images = null;
// While it plays, only the screen is drawn at every picture; the pages,
// their planes and the DAC a few times a second, with the texts (each
// canvas drawn costs the browser as much again). `due` draws them.
let picturesStale = 0;  // pages made anew in the module since their canvases were drawn
function drawPictures(due = true) {
  const at = m._inspectorPictures(due ? 1 : 0);
  images ??= [0, 1].map((k) => ({
    picture: new ImageData(demo.view(Uint8ClampedArray, at + k * 256000, 256000), 320, 200),
    planes: [0, 1, 2, 3].map((p) =>
      new ImageData(demo.view(Uint8ClampedArray, at + 512000 + (k * 4 + p) * 64000, 64000), 80, 200)),
  }));
  const changed = m._inspectorPicturesChanged();  // only the pages stored into since
  picturesStale |= changed & 3;
  // The screen shows the page the CRT Controller latched, from its first
  // byte: that page's picture.
  const k = pages.indexOf(model.latchedStart());
  let loupeStale = false;  // the canvas the loupe shows drawn anew
  if (k >= 0 && (changed & (1 << k) || due || screenShows !== k)) {
    screenContext.putImageData(images[k].picture, 0, 0);
    loupeStale = loupeFrom === screen;
  }
  screenShows = k;
  if (due) {
    images.forEach((image, k) => {
      if (picturesStale & (1 << k)) {
        pictureContexts[k].putImageData(image.picture, 0, 0);
        loupeStale ||= loupeFrom === planeCanvases[k].picture;
      }
      if (changed & (4 << k)) {
        image.planes.forEach((plane, p) => planeContexts[k][p].putImageData(plane, 0, 0));
        loupeStale ||= planeCanvases[k].canvases.includes(loupeFrom);
      }
    });
  }
  if (loupeStale) drawLoupe();
  if (!due) return;
  picturesStale = 0;
  drawDac();
}
let screenShows = -1;  // the page the screen canvas was last drawn from

// A box over `canvas` (w x h of its pixels) at pixel x, y, `width` wide and
// one high: its position in shares of the canvas, so it stays put whatever
// the canvas's size.
function box(canvas, className, x, y, width, w, h) {
  const o = canvas.parentElement.appendChild(document.createElement('div'));
  o.className = className;
  Object.assign(o.style, { left: `${x / w * 100}%`, top: `${y / h * 100}%`, width: `${width / w * 100}%`,
    height: `${1 / h * 100}%` });
  return o;
}

// --- what is pointed at ---
// A pixel of a page ({ page, x, y }), or of the screen ({ page: 'screen',
// x, y }: of whichever page is on screen), or a DAC entry ({ entry }).
let pointed = null;
let pointedFrom = null;  // the canvas it was pointed at on

function pixelOf(where) {
  const page = where.page === 'screen' ? model.latchedStart() : where.page;
  const plane = where.x % 4;
  const offset = (page + 80 * where.y + (where.x >> 2)) & 0xFFFF;
  const colour = (model.planes()[offset] >>> (8 * plane)) & 0xFF;
  return { ...where, page, plane, offset, colour };
}

function entryText(i) {
  const dac = model.dac();
  return `DAC entry ${hex(i)}: red ${dac[3 * i]}, green ${dac[3 * i + 1]}, blue ${dac[3 * i + 2]} of 63; ` +
    `bank ${i >> 6}, shade ${i & 63}`;
}

const hints = new Map();  // the info lines and what they say with nothing pointed at there
function showPointed() {
  for (const o of document.querySelectorAll('.mark')) o.remove();
  const infos = [$('info-screen'), ...planeCanvases.map((c) => c.info)];
  if (hints.size === 0) for (const info of [...infos, $('info-dac')]) hints.set(info, info.textContent);
  const texts = new Map();
  let entry = pointed?.entry;
  if (pointed && entry === undefined) {
    const p = pixelOf(pointed);
    entry = p.colour;
    const k = pages.indexOf(p.page);
    box(planeCanvases[k].picture, 'mark', p.x, p.y, 1, 320, 200);
    box(planeCanvases[k].canvases[p.plane], 'mark', p.x >> 2, p.y, 1, 80, 200);
    if (model.latchedStart() === p.page) box(screen, 'mark', p.x, p.y, 1, 320, 200);
    const text = `x ${p.x}, y ${p.y} of page ${pageName(p.page)}: plane ${p.plane}, byte ${hex(p.offset, 4)} ` +
      `holds colour ${hex(p.colour)}. ${entryText(p.colour)}. ${painterOf(p)}`;
    texts.set(planeCanvases[k].info, text);
    if (pointedFrom === screen) texts.set(infos[0], text);
  }
  if (entry !== undefined) {
    box(dacCanvas, 'mark', entry % dacColumns, Math.floor(entry / dacColumns), 1, dacCanvas.width, dacCanvas.height);
    texts.set($('info-dac'), `${entryText(entry)}.`);
  }
  for (const [info, hint] of hints) setText(info, texts.get(info) ?? hint);
}

function pointAt(canvas, x, y) {
  const s = surfaces.get(canvas);
  pointedFrom = canvas;
  if (s.page === 'dac') pointed = { entry: Math.min(255, y * dacColumns + x) };
  else if (s.page === 'screen') pointed = { page: 'screen', x, y };  // whichever page is on screen
  else if (s.plane !== undefined) pointed = { page: s.page, x: 4 * x + s.plane, y };
  else pointed = { page: s.page, x, y };
  showPointed();
}

// --- the loupe ---
// While a picture is pointed at (by the mouse, a finger or the arrow
// keys), the loupe shows the 21 x 21 pixels of its canvas around the
// pointer, 8 CSS px each: the pixel pointed at in the middle, ringed white
// and black; in a page's picture or the screen the plane byte's 4 pixels
// (the same byte of planes 0 to 3) bracketed in yellow. It is copied from
// the canvas the picture shows, drawn when the pointer moves or that
// canvas is drawn anew, and hidden, costing nothing, when nothing is
// pointed at. It is fixed over the page where the finger is not: at the
// top of the window when the pointer is far enough down, else at its
// bottom, on the side away from the pointer. Nothing else moves.
const loupe = $('loupe');
const loupeContext = contextOf(loupe);
const loupeCells = 21, loupeZoom = 8;
let loupeFrom = null;  // the canvas the loupe shows, or null while hidden

function drawLoupe() {
  if (!loupeFrom || !pointed || pointed.entry !== undefined) return;
  const s = surfaces.get(loupeFrom);
  const half = loupeCells >> 1;
  const x = s.plane !== undefined ? pointed.x >> 2 : pointed.x, y = pointed.y;
  const left = x - half, top = y - half;
  // The part of the canvas within the loupe; beyond the picture's edges grey.
  const x0 = Math.max(0, left), y0 = Math.max(0, top);
  const x1 = Math.min(loupeFrom.width, left + loupeCells), y1 = Math.min(loupeFrom.height, top + loupeCells);
  const c = loupeContext;
  c.fillStyle = '#444';
  c.fillRect(0, 0, loupe.width, loupe.height);
  c.imageSmoothingEnabled = false;
  c.drawImage(loupeFrom, x0, y0, x1 - x0, y1 - y0, (x0 - left) * loupeZoom, (y0 - top) * loupeZoom,
    (x1 - x0) * loupeZoom, (y1 - y0) * loupeZoom);
  const ring = (colour, cx, cy, cells, out) => {
    c.strokeStyle = colour;
    c.lineWidth = 2;
    c.strokeRect(cx * loupeZoom - out, cy * loupeZoom - out, cells * loupeZoom + 2 * out, loupeZoom + 2 * out);
  };
  if (s.plane === undefined) ring('#fc3', (x & ~3) - left, half, 4, 7);
  ring('#000', half, half, 1, 3);
  ring('#fff', half, half, 1, 1);
}

function showLoupe(canvas, clientX, clientY) {
  if (surfaces.get(canvas).page === 'dac') {
    hideLoupe();
    return;
  }
  loupeFrom = canvas;
  const size = loupe.offsetWidth || 172, margin = 8, finger = 48;
  const above = clientY >= size + margin + finger;
  const right = clientX < innerWidth / 2;
  Object.assign(loupe.style, { top: above ? `${margin}px` : '', bottom: above ? '' : `${margin}px`,
    left: right ? '' : `${margin}px`, right: right ? `${margin}px` : '' });
  loupe.hidden = false;
  drawLoupe();
}

function hideLoupe() {
  loupeFrom = null;
  loupe.hidden = true;
}

// A finger moves the pointer a quarter as far as itself from where it
// touched down, so that a single pixel or plane byte is within reach of a
// finger on a phone; a tap points at the pixel under it. A drag on a
// picture never scrolls the page (touch-action: none).
const touchGain = 4;
for (const canvas of surfaces.keys()) {
  let touch = null;  // where a finger touched down, and the pixel it pointed at
  const clamp = (v, n) => Math.min(n - 1, Math.max(0, Math.floor(v)));
  const at = (event) => {
    const r = canvas.getBoundingClientRect();
    const fx = (event.clientX - r.left) / r.width * canvas.width, fy = (event.clientY - r.top) / r.height * canvas.height;
    if (event.pointerType === 'touch' && event.type === 'pointerdown') touch = { fx, fy, x: clamp(fx, canvas.width), y: clamp(fy, canvas.height) };
    if (event.pointerType === 'touch' && touch) {
      pointAt(canvas, clamp(touch.x + 0.5 + (fx - touch.fx) / touchGain, canvas.width),
        clamp(touch.y + 0.5 + (fy - touch.fy) / touchGain, canvas.height));
    } else {
      pointAt(canvas, clamp(fx, canvas.width), clamp(fy, canvas.height));
    }
    showLoupe(canvas, event.clientX, event.clientY);
  };
  // The loupe, over the pixel pointed at by the keyboard, placed as if a
  // finger were there.
  const keyLoupe = () => {
    const r = canvas.getBoundingClientRect();
    const [x, y] = surfaces.get(canvas).plane !== undefined ? [pointed.x >> 2, pointed.y] : [pointed.x, pointed.y];
    showLoupe(canvas, r.left + (x + 0.5) / canvas.width * r.width, r.top + (y + 0.5) / canvas.height * r.height);
  };
  const lift = () => {
    touch = null;
    if (loupeFrom === canvas) hideLoupe();
  };
  canvas.addEventListener('pointermove', at);
  canvas.addEventListener('pointerdown', at);
  canvas.addEventListener('pointerup', (event) => { if (event.pointerType === 'touch') lift(); });
  canvas.addEventListener('pointercancel', lift);
  canvas.addEventListener('pointerleave', lift);
  canvas.addEventListener('blur', () => { if (loupeFrom === canvas) hideLoupe(); });
  // Reached by the keyboard, the pointer starts in its middle.
  canvas.addEventListener('focus', () => {
    if (pointedFrom === canvas || !canvas.matches(':focus-visible')) return;
    pointAt(canvas, canvas.width >> 1, canvas.height >> 1);
    keyLoupe();
  });
  // The arrow keys move it on the canvas with the focus (eight at a time
  // with Shift), from its middle when it was elsewhere.
  canvas.addEventListener('keydown', (event) => {
    const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
    if (!step) return;
    event.preventDefault();
    event.stopPropagation();
    let x = canvas.width >> 1, y = canvas.height >> 1;
    if (pointedFrom === canvas && pointed) {
      const n = event.shiftKey ? 8 : 1;
      const s = surfaces.get(canvas);
      if (s.page === 'dac') [x, y] = [pointed.entry % dacColumns, Math.floor(pointed.entry / dacColumns)];
      else [x, y] = [s.plane !== undefined ? pointed.x >> 2 : pointed.x, pointed.y];
      x = Math.min(canvas.width - 1, Math.max(0, x + step[0] * n));
      y = Math.min(canvas.height - 1, Math.max(0, y + step[1] * n));
    }
    pointAt(canvas, x, y);
    keyLoupe();
  });
}

// --- the span, the beam, the registers, the figures ---
// The span just written, outlined where it lies: in the page being drawn,
// its picture and the planes it reached.
function outlineSpan(s) {
  for (const o of document.querySelectorAll('.outline')) o.remove();
  if (!s || !s.pixels) return;
  const y = Math.floor(s.firstPixel / 320), x0 = s.firstPixel % 320, x1 = x0 + s.pixels - 1;
  const c = planeCanvases[pages.indexOf(s.page)];
  box(c.picture, 'outline', x0, y, s.pixels, 320, 200);
  for (let p = 0; p < 4; ++p) {
    const columns = [];
    for (let x = x0; x <= x1; ++x) if (x % 4 === p) columns.push(x >> 2);
    if (columns.length) box(c.canvases[p], 'outline', columns[0], y, columns.at(-1) - columns[0] + 1, 80, 200);
  }
}

function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// A table of [name, value] rows, whose cells are kept while the names stay.
function setRows(table, rows) {
  const names = rows.map(([name]) => name).join('\n');
  if (table.dataset.names !== names) {
    table.dataset.names = names;
    table.replaceChildren(...rows.map(() => {
      const tr = document.createElement('tr');
      tr.append(document.createElement('th'), document.createElement('td'));
      return tr;
    }));
  }
  rows.forEach(([name, value], i) => {
    setText(table.rows[i].cells[0], name);
    setText(table.rows[i].cells[1], String(value));
  });
}

const lineOf = (moment) => `line ${moment.line} of frame ${moment.frame}`;

// The beam's way through this frame and the one before, line by line: the
// displayed lines, the blanking and the retrace as the adapter's timing has
// them, the beam now, and the last start address written and taken over.
// Its colours are at least 3:1 against whatever they touch (the page's
// background, each other), and its narrow things (the retrace, the marks,
// the beam) at least a few CSS pixels wide however small the canvas.
const beamColours = { background: '#111', displayed: '#bbb', blanking: '#3366aa', retrace: '#ff9cff', beam: '#fff',
  beamEdge: '#000', written: '#0ff', taken: '#fc3' };
function showBeam(beam) {
  const canvas = $('beam');
  const context = canvas.getContext('2d');
  const c = beamColours;
  const px = canvas.width / Math.max(1, canvas.clientWidth);  // canvas pixels to a CSS pixel
  const least = (width, css) => Math.max(width, css * px);
  const first = beam.now.frame - 1;  // the two rows: the frame before and this one
  const at = (moment) => (moment.frame - first) * beam.linesPerFrame + moment.line;
  context.fillStyle = c.background;
  context.fillRect(0, 0, 449, 44);
  for (let r = 0; r < 2; ++r) {
    const y = 4 + r * 22;
    const zone = (from, to, colour) => { context.fillStyle = colour; context.fillRect(from, y, to - from, 12); };
    zone(0, beam.displayEnd, c.displayed);
    zone(beam.displayEnd, beam.linesPerFrame, c.blanking);
    const mid = (beam.retraceStart + beam.retraceEnd) / 2, half = least(beam.retraceEnd - beam.retraceStart, 5) / 2;
    zone(mid - half, mid + half, c.retrace);
  }
  // Under the rows the wait, from the write to the take-over (or to now,
  // while it waits); above them the write and the take-over; the beam
  // across this frame's row.
  const span = (from, to, colour, top) => {
    context.fillStyle = colour;
    for (let t = Math.max(0, from); t <= Math.min(to, 2 * beam.linesPerFrame - 1); ++t)
      context.fillRect(t % beam.linesPerFrame, 4 + Math.floor(t / beam.linesPerFrame) * 22 + (top ? -4 : 13), 1, 3);
  };
  const mark = (t, colour) => {
    if (t < 0 || t >= 2 * beam.linesPerFrame) return;
    const w = least(3, 4);
    context.fillStyle = colour;
    context.fillRect(t % beam.linesPerFrame - w / 2, Math.floor(t / beam.linesPerFrame) * 22, w, 4);
  };
  const written = beam.written ? at(beam.written) : -1;
  const taken = beam.taken ? at(beam.taken) : -1;
  if (written >= 0) {
    span(written, taken > written ? taken : at(beam.now), c.written, false);
    mark(written, c.written);
  }
  if (taken >= 0) mark(taken, c.taken);
  const w = least(1, 3);
  context.fillStyle = c.beamEdge;
  context.fillRect(beam.now.line - w / 2 - 2 * px, 22, w + 4 * px, 22);
  context.fillStyle = c.beam;
  context.fillRect(beam.now.line - w / 2, 22, w, 22);
  const zone = (line) => (line >= beam.retraceStart && line < beam.retraceEnd ? 'the vertical retrace'
    : line >= beam.displayEnd ? 'the blanking' : 'a displayed line');
  const legend = $('beam-legend');
  if (!legend.childElementCount) {
    const last = beam.linesPerFrame - 1;
    legend.replaceChildren(...[[c.displayed, `displayed lines 0 to ${beam.displayEnd - 1}`],
      [c.blanking, `blanking ${beam.displayEnd} to ${last}`],
      [c.retrace, `retrace ${beam.retraceStart} to ${beam.retraceEnd - 1}`],
      [c.beam, 'the beam'], [c.written, 'written, and the wait'], [c.taken, 'taken over']].map(([colour, text]) => {
      const item = document.createElement('span');
      item.append(Object.assign(document.createElement('i'), { style: `background:${colour}` }), text);
      return item;
    }));
  }
  if (!$('beam-clock').textContent) {
    setText($('beam-clock'), `The beam moves with the program: every port access counts ${beam.portAccess} ` +
      `instructions, every store into the pages ${beam.store} and every key check ${beam.keyCheck}, at ` +
      `${beam.instructionsPerMs.toLocaleString('en')} instructions a millisecond, about what the program takes on a ` +
      `386. So the lines go by while it draws, and after the start address is written it polls until the retrace.`);
  }
  const lines = [`Now: ${lineOf(beam.now)}, ${zone(beam.now.line)}.`];
  if (beam.written) lines.push(`Start address ${pageName(beam.written.start)} written at ${lineOf(beam.written)}.`);
  if (beam.taken) lines.push(`Start address ${pageName(beam.taken.start)} taken over at ${lineOf(beam.taken)}.`);
  setText($('beam-text'), lines.join(' '));
}

// A span's part by its mask: the head ends at plane 3, the tail starts at
// plane 0, the middle is all four; one byte can be head and tail at once.
const partOf = (mask) => (mask === 0x0F ? 'middle' : mask & 8 ? 'head' : mask & 1 ? 'tail' : 'head and tail');

function showRegisters(r, span) {
  const parts = { head: '\u2014', middle: '\u2014', tail: '\u2014' };
  span?.masks.forEach((mask, k) => {
    const text = `${maskText(span, k)}, ${span.bytes[k]} byte${span.bytes[k] === 1 ? '' : 's'}`;
    if (partOf(mask) === 'head and tail') [parts.head, parts.tail] = [text, "the head's byte"];
    else parts[partOf(mask)] = text;
  });
  setRows($('registers'), [
    ...r.rows.map((row) => [`${row.name} (${row.unit} ${hex(row.index)})`,
      `${hex(row.value)}${row.meaning ? `: ${row.meaning}` : ''}`]),
    ['start address written', pageName(r.written)],
    ['start address latched', pageName(r.latched)],
    ...Object.entries(parts).map(([part, text]) => [`the span's ${part}`, text]),
  ]);
  // Two lines' room each, whether they hold a part or not.
  [...$('registers').rows].slice(-3).forEach((tr) => tr.classList.add('part'));
  const drawing = model.backPage();
  const ended = model.passEnded();
  pages.forEach((page, k) => {
    const marks = [];
    // Between the start address write and its take-over the loop waits:
    // the page on screen is the one it draws next.
    const waiting = !ended && r.latched === page && drawing === page;
    if (r.latched === page) marks.push(waiting ? 'on screen; drawn next, after the retrace' : 'on screen');
    if (r.written === page && r.latched !== page) marks.push('shown from the next retrace');
    // At the pass's key check the loop has already turned to the other page.
    if (!waiting && (ended ? drawing ^ 0x4000 : drawing) === page) marks.push(ended ? 'drawn in this pass' : 'being drawn');
    setText($(`heading-${idOf(page)}`), `page ${pageName(page)}${marks.length ? `: ${marks.join(', ')}` : ''}`);
  });
  setText($('screen-heading'), `the screen: page ${pageName(r.latched)}`);
}

function showFigures(f) {
  const complete = passShown() === 1 || model.passEnded();
  // The registers every pass writes always have their rows, so the table
  // keeps its height from stop to stop; others (the first pass's) join them.
  const writes = { 'Map Mask': 0, 'Start Address High': 0, 'Start Address Low': 0, ...f.portWrites };
  const rows = Object.entries(writes).map(([name, n]) => [`${name} writes`, n]);
  rows.push(['port reads', f.portReads], ['byte stores', f.byteStores], ['word stores', f.wordStores],
    ['spans', f.spans], ['faces drawn', f.facesDrawn],
    ['faces culled', complete ? facesPerSolid - f.facesDrawn : "at the pass's end"],
    ['square roots', f.squareRoots], ['retraces', f.retraces]);
  setText($('figures-title'), f.pass < 0 ? 'no pass complete yet' : `pass ${f.pass}${complete ? '' : ' so far'}`);
  setRows($('figures'), rows);
}

// The DAC's four banks of 64 entries, four rows each: which the pass used
// for what, by the colours of its faces and of its word stores (the
// background), and the colour each ramps up to.
function showBanks(f) {
  const dac = model.dac();
  const names = { '001': 'blue', '010': 'green', '100': 'red', '110': 'yellow', '111': 'grey' };
  const items = [0, 1, 2, 3].map((bank) => {
    const top = 3 * (bank * 64 + 63);
    const colour = names[[0, 1, 2].map((c) => (dac[top + c] ? 1 : 0)).join('')] ?? 'mixed';
    const uses = [];
    if (f.faceBanks & (1 << bank)) uses.push('the solid\'s faces');
    if (f.wordStoreBanks & (1 << bank)) uses.push('the background gradient');
    // As the DAC is laid out: 16 entries a row, 4 rows a bank; or 12 a
    // row, where a bank's first or last row may be shared.
    const row = (entry) => Math.floor(entry / dacColumns);
    return `rows ${row(bank * 64)} to ${row(bank * 64 + 63)}, bank ${bank} (${colour}, entries ${hex(bank * 64)} to ` +
      `${hex(bank * 64 + 63)}): ${uses.length ? uses.join(' and ') : 'loaded but unused'}`;
  });
  const list = $('banks');
  if (list.children.length !== 4) list.replaceChildren(...items.map(() => document.createElement('li')));
  items.forEach((text, i) => setText(list.children[i], text));
}

// What the stop is, in words.
function describeStop(r, beam, s, f) {
  const pass = model.pass();
  const shownPage = pageName(r.latched);
  switch (model.stopped()) {
    case stop.pass: {
      const drawn = pageName(model.backPage() ^ 0x4000);
      return `End of pass ${pass}: drawn into page ${drawn}, which is not on screen yet. The next pass writes its ` +
        `start address, and the CRT Controller takes it over when the next retrace starts; until then the screen ` +
        `shows page ${shownPage}, ${pass ? `drawn in pass ${pass - 1}` : 'as the mode set cleared it'}.`;
    }
    case stop.face:
      return faceSetUp(pass, f);
    case stop.span:
      if (!s) return `Pass ${pass}: stopped after a span.`;
      if (!s.pixels) return `Pass ${pass}: an empty span in row ${Math.floor(s.firstPixel / 320)}: one store under a ` +
        `Map Mask of ${maskText(s, 0)}, which changes nothing.`;
      return `Pass ${pass}: span written in row ${Math.floor(s.firstPixel / 320)}, x ${s.firstPixel % 320} to ` +
        `${s.firstPixel % 320 + s.pixels - 1}, colour ${hex(s.colour)}, into page ${pageName(s.page)} (being drawn, ` +
        `outlined there); Map Mask ${s.masks.map((_, k) => maskText(s, k)).join(', then ')}.`;
    case stop.written:
      return `Pass ${pass} has written start address ${pageName(beam.written.start)}, at ${lineOf(beam.written)}, ` +
        `and waits: the CRT Controller takes it over when the next retrace starts, at line ${beam.latch}. Until ` +
        `then the screen shows page ${shownPage}.`;
    case stop.taken:
      return `The retrace started at ${lineOf(beam.taken)}: the CRT Controller took start address ` +
        `${pageName(beam.taken.start)} over, and shows that page from the next frame's first line.`;
    default:
      return demo.paused ? `Paused at a retrace in pass ${pass}; the figures are the last complete pass's.`
        : 'Playing: the figures are those of the last complete pass.';
  }
}

// The face a stop before a fill is at: the last one filled.
function lastFilled(d) {
  if (!d) return null;
  let last = null;
  d.faces.forEach((face, f) => { if (face.filled >= 0 && (last === null || face.filled > d.faces[last].filled)) last = f; });
  return last;
}

// At a face's stop, its set-up: the fill's vertices, its rows and edges.
function faceSetUp(pass, figures) {
  const d = solidShown;
  const f = lastFilled(d);
  if (f === null || d.pass !== pass) return `Pass ${pass}: face number ${figures.facesDrawn} begins.`;
  const face = d.faces[f];
  const v = [0, 1, 2].map((i) => [face.fill[2 * i], face.fill[2 * i + 1]]).sort((a, b) => a[1] - b[1]);
  const at = ([x, y]) => `(${x}, ${y})`;
  return `Pass ${pass}: face ${f} begins (normal z ${face.normal[2]} > 0, shade ${face.shade}, colour ` +
    `${hex(face.colour & 0xFF)}), outlined: rows ${v[0][1]} to ${v[2][1]} of page ${pageName(d.page)}, a span ` +
    `each, between the edges ${at(v[0])}\u2013${at(v[1])}\u2013${at(v[2])} and ${at(v[0])}\u2013${at(v[2])}, ` +
    `split at row ${v[1][1]}.`;
}

// Everything again. The pictures every time; the texts too when asked
// (after a step), else a few times a second.
let textsAt = -Infinity;
function render(texts = true) {
  const now = performance.now();
  const due = texts || now - textsAt >= textEvery;
  drawPictures(due);
  if (!due) return;
  textsAt = now;
  const r = model.registers();
  const beam = model.beam();
  const f = model.figures(passShown());
  const span = model.stopped() === stop.span ? model.lastSpan() : null;
  showRegisters(r, span);
  showBeam(beam);
  showFigures(f);
  showBanks(passShown() === 1 ? f : model.figures(1));
  outlineSpan(span);
  showSolid(model.solid(passShown()));
  // A face's stop outlines its triangle, until a row is pointed at or
  // the next stop.
  if (model.stopped() === stop.face) outlineFace(lastFilled(solidShown));
  else if (faceFromStop) outlineFace(null);
  faceFromStop = model.stopped() === stop.face;
  showPointed();
  setText($('stop'), tourText ?? describeStop(r, beam, span, f));
}

// --- the solid ---
// The pass's maths as the program computed it (inspector.cpp's solid):
// the angles and their table entries, the vertices, and each face with
// its normal, square root, test and shade, and whether it was filled.
let solidShown = null;  // the draw the card shows
let faceOutlined = null;  // the face whose triangle is outlined, by index
let faceFromStop = false;  // outlined by a face's stop rather than by pointing

// The triangle of face `f` of draw `d` on the page it was filled into:
// the fill's own vertices, or for a face not filled where it would lie
// (dashed).
const triangles = new Map();  // page -> polygon over its picture
for (const [k, page] of pages.entries()) {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('class', 'triangle');
  svg.setAttribute('viewBox', '0 0 320 200');
  svg.setAttribute('preserveAspectRatio', 'none');
  svg.setAttribute('aria-hidden', 'true');
  const polygon = svg.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'polygon'));
  Object.entries({ fill: 'none', stroke: '#0ff', 'stroke-width': 2, 'vector-effect': 'non-scaling-stroke' })
    .forEach(([name, value]) => polygon.setAttribute(name, value));
  planeCanvases[k].picture.parentElement.appendChild(svg);
  triangles.set(page, polygon);
}
function outlineFace(f) {
  faceOutlined = f;
  for (const polygon of triangles.values()) polygon.setAttribute('points', '');
  const d = solidShown;
  if (f === null || !d) return;
  const face = d.faces[f];
  const corners = face.filled >= 0 ? [0, 1, 2].map((i) => [face.fill[2 * i], face.fill[2 * i + 1]])
    : face.corners.map((v) => [d.transformed[v][0] + d.centre[0], d.transformed[v][1] + d.centre[1]]);
  const polygon = triangles.get(d.page);
  polygon.setAttribute('points', corners.map(([x, y]) => `${x + 0.5},${y + 0.5}`).join(' '));
  polygon.setAttribute('stroke-dasharray', face.filled >= 0 ? '' : '4 3');
}

function faceTest(d, face) {
  const z = face.normal[2];
  const test = z > 0 ? `${z} > 0` : `${minus(z)} \u2264 0`;
  if (face.filled >= 0) return `${test}: filled ${ordinal(face.filled + 1)}`;
  return `${test}: ${d.finished ? 'culled' : 'not filled yet'}`;
}

function showSolid(d) {
  solidShown = d;
  if (!d) {
    setText($('solid-heading'), 'the solid: not drawn yet');
    return;
  }
  setText($('solid-heading'), `the solid of pass ${d.pass}${d.finished ? '' : ', being drawn'}: bank ${d.bank}, ` +
    `centre (${d.centre.join(', ')}), page ${pageName(d.page)}`);
  setTable($('angles'), ['about', 'angle', 'sine entry', 'cosine entry'], ['x', 'y', 'z'].map((axis, k) =>
    [axis, `${d.angles[k]}\u00b0`, hex32(d.sine[k]), hex32(d.cosine[k])]));
  setTable($('vertices'), ['vertex', 'model', 'turned', 'y scaled', 'on screen'], d.model.map((v, i) =>
    [`${i} (${vertexNames[i]})`, triple(v), triple(d.rotated[i]), triple(d.transformed[i]),
      `(${d.transformed[i][0] + d.centre[0]}, ${d.transformed[i][1] + d.centre[1]})`]));
  setTable($('faces'), ['face', 'vertices', 'normal, 16.16', 'square root', 'normal z', 'shade, colour'],
    d.faces.map((face, f) => [String(f), face.corners.join(' '), triple(face.normal),
      `\u221a${face.sumOfSquares} = ${face.root}`, faceTest(d, face),
      face.filled >= 0 ? `${face.shade}, ${hex(face.colour & 0xFF)}` : `${minus(face.shade)}, \u2014`]));
  [...$('faces').tBodies[0].rows].forEach((row, f) => row.classList.toggle('culled', d.faces[f].filled < 0));
  if (faceOutlined !== null) outlineFace(faceOutlined);
}

// A table with a head row and body rows, whose cells are kept while the
// shape stays.
function setTable(table, head, rows) {
  const shape = `${head.join('|')}/${rows.length}`;
  if (table.dataset.shape !== shape) {
    table.dataset.shape = shape;
    const cellsOf = (tag, texts) => {
      const tr = document.createElement('tr');
      for (const text of texts) tr.appendChild(document.createElement(tag)).textContent = text;
      return tr;
    };
    const thead = document.createElement('thead');
    thead.appendChild(cellsOf('th', head)).querySelectorAll('th').forEach((th) => th.setAttribute('scope', 'col'));
    const tbody = document.createElement('tbody');
    for (const row of rows) tbody.appendChild(cellsOf('td', row));
    table.replaceChildren(thead, tbody);
    if (table.id === 'faces') [...tbody.rows].forEach((tr, f) => faceRow(tr, f));
  }
  rows.forEach((row, i) => row.forEach((text, j) => setText(table.tBodies[0].rows[i].cells[j], text)));
}

// Pointing at a face's row, or reaching it by Tab, outlines its triangle.
function faceRow(tr, f) {
  tr.tabIndex = 0;
  tr.setAttribute('aria-label', `face ${f}: outline its triangle`);
  const point = () => {
    faceFromStop = false;
    outlineFace(f);
    const d = solidShown;
    if (!d) return;
    const face = d.faces[f];
    setText($('info-solid'), `Face ${f} of pass ${d.pass}, vertices ${face.corners.join(', ')}: ` +
      `${face.filled >= 0 ? `filled into page ${pageName(d.page)} in colour ${hex(face.colour & 0xFF)}, outlined there`
        : `${d.finished ? 'culled' : 'not filled yet'}; where it would lie is dashed on page ${pageName(d.page)}`}.`);
  };
  tr.addEventListener('pointerenter', point);
  tr.addEventListener('pointerdown', point);
  tr.addEventListener('focus', point);
}

// The face (or the background) that last painted a pixel, lit in the card.
function painterOf(p) {
  const painter = model.painter(p.page, p.y * 320 + p.x);
  const lit = painter && painter.face !== undefined && painter.face >= 0 && solidShown?.pass === painter.pass
    ? painter.face : -1;
  lightFace(lit);
  if (!painter) return 'Nothing painted it in the last two passes.';
  if (painter.background) {
    return `The background painted it in pass ${painter.pass}: its band of colour ${hex(p.colour)}, bank ` +
      `${p.colour >> 6}, level ${p.colour & 63}.`;
  }
  if (painter.face < 0) return `A fill of pass ${painter.pass} painted it.`;
  return `Face ${painter.face} of pass ${painter.pass} painted it${lit >= 0 ? ' (lit in the solid)' : ''}.`;
}

// --- the tour ---
// Eight stops through one pass, each told in two or three sentences that
// point at what is lit: from one pass's end through the flip, the
// background, a face from its normal to its spans, to the next pass's end.
// Each stop runs the demo to a moment and says what the model holds there.
const tourStops = [
  () => {
    step('pass');
    return 'A pass has ended at its key check. Its page is drawn but not yet on screen: see the page headings, and ' +
      'the screen, which still shows the page before.';
  },
  () => {
    stepTo('flip', stop.written);
    return 'The next pass writes the start address (the registers table) and waits. The beam view shows the write ' +
      'in cyan and the wait after it; the screen shows the old page until the retrace.';
  },
  () => {
    stepTo('flip', stop.taken);
    return 'The retrace began: the CRT Controller took the start address over, marked in yellow on the beam view. ' +
      'The page just finished is on screen; the other is free to draw.';
  },
  () => {
    step('face');
    return 'The background is painted into the page being drawn: 8,000 word stores through all four planes ' +
      '(the figures), bands of the red bank. Now the first face begins, outlined on that page.';
  },
  () => {
    const d = solidShown, f = lastFilled(d);
    if (f !== null) outlineFace(f);
    lightFace(f);
    const face = f === null ? null : d.faces[f];
    return face ? `Face ${f}, lit in the solid: its normal's z is ${face.normal[2]}, above 0, so it is filled; ` +
      `√${face.sumOfSquares} = ${face.root} scaled the normal, and its shade ${face.shade} is colour ` +
      `${hex(face.colour & 0xFF)}.` : 'The face, lit in the solid, with its normal and shade.';
  },
  () => {
    step('span');
    return 'One row of the face: a span, outlined on its page and in the planes it reached. The registers table ' +
      'gives its Map Mask for each part: head, middle and tail.';
  },
  () => {
    for (let k = 0; k < 400 && model.lastSpan()?.masks.length !== 3; ++k) step('span');
    return 'A wider span: the head is a Map Mask for the planes right of its first pixel, the middle all four ' +
      'planes a byte at a time, the tail the planes up to its last pixel.';
  },
  () => {
    step('pass');
    return 'The pass has ended. Faces turned away from the viewer were culled, their normal z not above 0 (grey ' +
      'in the solid). Point at a pixel to learn which face drew it.';
  },
];
let tourAt = -1;
let tourText = null;  // the tour's words at its stop, until the demo moves on otherwise
let touring = false;

// Runs flip stops until the one named.
function stepTo(kind, which) {
  for (let k = 0; k < 4; ++k) {
    step(kind);
    if (model.stopped() === which) return;
  }
}

function lightFace(f) {
  [...$('faces').tBodies[0]?.rows ?? []].forEach((row, i) => row.classList.toggle('lit', i === f));
}

function tourNext() {
  if (!demo.sleeping) return;
  tourAt = (tourAt + 1) % tourStops.length;
  touring = true;
  const text = tourStops[tourAt]();
  touring = false;
  tourText = `Tour, stop ${tourAt + 1} of ${tourStops.length}: ${text}`;
  setText($('stop'), tourText);
  $('tour').textContent = tourAt + 1 < tourStops.length ? `tour: stop ${tourAt + 2}` : 'the tour again';
}

// --- running and stepping ---
// Runs to the next stop of `kind` ('pass', 'face', 'span' or 'flip') and pauses.
function step(kind) {
  if (!demo.sleeping) return;
  if (!touring) tourText = null;
  setPaused(true, false);
  m._inspectorStopAt(stop[kind]);
  demo.step();  // runs until the module sleeps at the stop
  m._inspectorStopAt(stop.frame);
  render();
}

function setPaused(value, draw = true) {
  if (!value) tourText = null;
  demo.pause(value);
  $('pause').textContent = value ? 'play' : 'pause';
  if (draw) render();
}

$('pause').addEventListener('click', () => setPaused(!demo.paused));
for (const kind of ['pass', 'face', 'span', 'flip']) $(`step-${kind}`).addEventListener('click', () => step(kind));
// Keys work the controls (they don't end the demo here): Space pauses and
// plays wherever the focus is (a focused button does not take it), P, F,
// S and R step. Enter on a focused control works that control; the speed
// list keeps its own keys.
addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.key === ' ') {
    event.preventDefault();
    if (!event.repeat) setPaused(!demo.paused);  // held down, once
    return;
  }
  const kind = { p: 'pass', f: 'face', s: 'span', r: 'flip', t: 'tour' }[event.key.toLowerCase()];
  if (!kind || event.target.tagName === 'SELECT') return;
  if (kind === 'tour') tourNext();
  else step(kind);
  event.preventDefault();
});
$('tour').addEventListener('click', tourNext);
$('speed').addEventListener('change', (event) => demo.setSpeed(Number(event.target.value)));
$('download').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([model.trace(passShown())], { type: 'text/plain' }));
  link.download = `octa-pass-${model.figures(passShown()).pass}.txt`;
  link.click();
  URL.revokeObjectURL(link.href);
});

window.octaInspector = {
  model, step, render, setPaused, passShown, tourNext, beamColours,
  get dacColumns() { return dacColumns; },
  get loupeFrom() { return loupeFrom?.id ?? null; },
  get sleeping() { return demo.sleeping; },
  get pointed() { return pointed && pointed.entry === undefined ? pixelOf(pointed) : pointed; },
};
render();
