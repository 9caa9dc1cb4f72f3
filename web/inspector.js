// The inspector: the demo's VGA laid open while it runs. The same system
// and model as the demo page, in a module of its own that logs every access
// (inspector.cpp), run by the same runner (runner.js); this script only
// reads the model and draws what it holds: the screen, both pages plane by
// plane, the DAC, the registers and the pass in figures. Keys don't end
// the demo here; the controls step it.
import createModule from './inspector-module.js';
import { startDemo } from './runner.js';

const stop = { frame: 0, pass: 1, face: 2, span: 3 };
const facesPerSolid = 8;
const $ = (id) => document.getElementById(id);
const hex = (v, digits = 2) => v.toString(16).padStart(digits, '0');
const bits = (v) => (v & 15).toString(2).padStart(4, '0');

const demo = await startDemo({ createModule, run: (m) => m._inspectorRun(), onPicture: () => render() });
const m = demo.module;

// The model now, as the module holds it.
const model = {
  planes: demo.planes,
  dac: demo.dac,
  palette: demo.palette,
  sequencer: demo.sequencerRegisters,
  crtc: demo.crtcRegisters,
  picture: () => demo.picture,
  figures: () => JSON.parse(demo.text(m._inspectorFigures())),
  lastSpan: () => JSON.parse(demo.text(m._inspectorLastSpan())),
  trace: () => demo.text(m._inspectorTrace()),
  pass: () => m._inspectorPass(),
  passEnded: () => m._inspectorPassEnded() !== 0,
  stopped: () => m._inspectorStopped(),
  latchedStart: demo.displayStart,
  backPage: demo.pageBeingDrawn,
  beam: demo.beam,
};

// --- the pictures ---
// Small canvases, read back by whoever checks them: kept in memory.
const contextOf = (canvas) => canvas.getContext('2d', { willReadFrequently: true });
const screen = contextOf($('screen'));
// Each page: a heading, then its four planes of 80 x 200 bytes side by side.
const planeCanvases = [0x0000, 0x4000].map((page) => {
  const stage = $(`page-${hex(page, 4)}`);
  const heading = stage.appendChild(document.createElement('h2'));
  heading.id = `heading-${hex(page, 4)}`;
  const planes = stage.appendChild(document.createElement('div'));
  planes.className = 'planes';
  return [0, 1, 2, 3].map((p) => {
    const plane = planes.appendChild(document.createElement('div'));
    plane.className = 'plane';
    const canvas = plane.appendChild(Object.assign(document.createElement('canvas'),
      { id: `plane-${hex(page, 4)}-${p}`, width: 80, height: 200 }));
    plane.appendChild(document.createElement('span')).textContent = `plane ${p}`;
    return canvas;
  });
});
const planeContexts = planeCanvases.map((canvases) => canvases.map(contextOf));

function drawPlanes(colours) {
  const words = model.planes();
  [0x0000, 0x4000].forEach((page, k) => {
    for (let p = 0; p < 4; ++p) {
      const image = new ImageData(80, 200);
      const out = new Uint32Array(image.data.buffer);
      for (let i = 0; i < 16000; ++i) out[i] = colours[(words[page + i] >>> (8 * p)) & 0xFF];
      planeContexts[k][p].putImageData(image, 0, 0);
    }
  });
}

function drawDac(colours) {
  const grid = $('dac').getContext('2d');
  const image = new ImageData(16, 16);
  new Uint32Array(image.data.buffer).set(colours);
  grid.putImageData(image, 0, 0);
}

const bankNames = ['blue: the solid\'s shades', 'green', 'red: the background gradient', 'yellow'];
$('dac').addEventListener('pointermove', (event) => {
  const box = event.target.getBoundingClientRect();
  const column = Math.min(15, Math.floor((event.clientX - box.left) / box.width * 16));
  const row = Math.min(15, Math.floor((event.clientY - box.top) / box.height * 16));
  const i = row * 16 + column;
  const dac = model.dac();
  $('dac-entry').textContent = `entry ${i} (${hex(i)}): red ${dac[3 * i]}, green ${dac[3 * i + 1]}, ` +
    `blue ${dac[3 * i + 2]} of 63; bank ${i >> 6} (${bankNames[i >> 6]}), level ${i & 63}`;
});

// The span just written, outlined where it lies on the screen and in the
// planes it reached, with its Map Masks.
function outlineSpan() {
  for (const o of document.querySelectorAll('.outline')) o.remove();
  const s = model.stopped() === stop.span ? model.lastSpan() : null;
  $('span').textContent = s ? `span: row ${Math.floor(s.firstPixel / 320)}, x ${s.firstPixel % 320} to ` +
    `${s.firstPixel % 320 + s.pixels - 1}, colour ${s.colour}, page ${hex(s.page, 4)}, Map Mask ` +
    s.masks.map(bits).join(' then ') : '';
  if (!s || !s.pixels) return;
  const y = Math.floor(s.firstPixel / 320), x0 = s.firstPixel % 320, x1 = x0 + s.pixels - 1;
  const box = (canvas, left, right, width) => {
    const o = document.createElement('div');
    o.className = 'outline';
    const scale = canvas.clientWidth / width;
    Object.assign(o.style, { left: `${canvas.offsetLeft + left * scale - 2}px`, top: `${canvas.offsetTop + y * scale - 2}px`,
      width: `${(right - left + 1) * scale + 2}px`, height: `${scale + 2}px` });
    canvas.parentElement.appendChild(o);
  };
  box($('screen'), x0, x1, 320);
  const k = s.page ? 1 : 0;
  for (let p = 0; p < 4; ++p) {
    const columns = [];
    for (let x = x0; x <= x1; ++x) if (x % 4 === p) columns.push(x >> 2);
    if (columns.length) box(planeCanvases[k][p], columns[0], columns[columns.length - 1], 80);
  }
}

function showRegisters() {
  const s = model.sequencer(), c = model.crtc();
  const written = c[0x0C] << 8 | c[0x0D];
  const beam = model.beam();
  const rows = [
    ['Map Mask (Sequencer 02)', `${hex(s[2])} = planes ${bits(s[2])}`],
    ['Memory Mode (Sequencer 04)', `${hex(s[4])}: chain 4 ${s[4] & 8 ? 'on' : 'off'}, odd/even ${s[4] & 4 ? 'off' : 'on'}`],
    ['Underline Location (CRTC 14)', `${hex(c[0x14])}: double-word addressing ${c[0x14] & 0x40 ? 'on' : 'off'}`],
    ['Mode Control (CRTC 17)', `${hex(c[0x17])}: ${c[0x17] & 0x40 ? 'byte' : 'word'} addressing`],
    ['Start Address High (CRTC 0C)', hex(c[0x0C])],
    ['Start Address Low (CRTC 0D)', hex(c[0x0D])],
    ['start address written', hex(written, 4)],
    ['start address latched', hex(model.latchedStart(), 4)],
    ['beam', `line ${beam.line}${beam.retrace ? ', in the vertical retrace' : ''}`],
  ];
  $('registers').replaceChildren(...rows.map(([name, value]) => {
    const tr = document.createElement('tr');
    tr.append(Object.assign(document.createElement('th'), { textContent: name }),
      Object.assign(document.createElement('td'), { textContent: value }));
    return tr;
  }));
  for (const page of [0x0000, 0x4000]) {
    const marks = [];
    if (model.latchedStart() === page) marks.push('on screen');
    if (written === page && model.latchedStart() !== page) marks.push('shown from the next retrace');
    // At the pass's key check the loop has already turned to the other page.
    const ended = model.passEnded();
    if ((ended ? model.backPage() ^ 0x4000 : model.backPage()) === page)
      marks.push(ended ? 'drawn in this pass' : 'being drawn');
    $(`heading-${hex(page, 4)}`).textContent = `page ${hex(page, 4)}${marks.length ? ': ' + marks.join(', ') : ''}`;
  }
}

function showFigures() {
  const f = model.figures();
  const rows = Object.entries(f.portWrites).map(([name, n]) => [`${name} writes`, n]);
  rows.push(['port reads', f.portReads], ['byte stores', f.byteStores], ['word stores', f.wordStores],
    ['spans', f.spans], ['faces drawn', f.facesDrawn],
    ['faces culled', model.passEnded() ? facesPerSolid - f.facesDrawn : 'at the end of the pass'],
    ['square roots', f.squareRoots], ['retraces', f.retraces]);
  $('figures-title').textContent = `pass ${model.pass()}${model.passEnded() ? '' : ' so far'}`;
  $('figures').replaceChildren(...rows.map(([name, value]) => {
    const tr = document.createElement('tr');
    tr.append(Object.assign(document.createElement('th'), { textContent: name }),
      Object.assign(document.createElement('td'), { textContent: value }));
    return tr;
  }));
}

function render() {
  const colours = model.palette();
  screen.putImageData(model.picture(), 0, 0);
  drawPlanes(colours);
  drawDac(colours);
  showRegisters();
  showFigures();
  outlineSpan();
}

// --- running and stepping ---
// Runs to the next stop of `kind` ('pass', 'face' or 'span') and pauses.
function step(kind) {
  if (!demo.sleeping) return;
  setPaused(true);
  m._inspectorStopAt(stop[kind]);
  demo.step();  // runs until the module sleeps at the stop
  m._inspectorStopAt(stop.frame);
  render();
}

function setPaused(value) {
  demo.pause(value);
  $('pause').textContent = value ? 'play' : 'pause';
}

$('pause').addEventListener('click', () => setPaused(!demo.paused));
for (const kind of ['pass', 'face', 'span']) $(`step-${kind}`).addEventListener('click', () => step(kind));
// Keys work the controls (they don't end the demo here): space pauses and
// plays, P, F and S step a pass, a face and a span.
addEventListener('keydown', (event) => {
  if (event.target.tagName === 'SELECT' || event.ctrlKey || event.altKey || event.metaKey) return;
  const kind = { p: 'pass', f: 'face', s: 'span' }[event.key.toLowerCase()];
  if (kind) step(kind);
  else if (event.key === ' ') setPaused(!demo.paused);
  else return;
  event.preventDefault();
});
$('speed').addEventListener('change', (event) => demo.setSpeed(Number(event.target.value)));
$('download').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([model.trace()], { type: 'text/plain' }));
  link.download = `octa-pass-${model.pass()}.txt`;
  link.click();
  URL.revokeObjectURL(link.href);
});

window.octaInspector = { model, step, render, setPaused, get sleeping() { return demo.sleeping; } };
render();
