// The demo page: the picture on a 4:3 canvas as large as fits, any key or a
// tap to end it, then the text screen the demo left behind.
import createModule from './octa.js';
import { startDemo } from './runner.js';

const canvas = document.getElementById('picture');
const text = document.getElementById('text');
const status = document.getElementById('status');
const integer = document.getElementById('integer');
const context = canvas.getContext('2d', { alpha: false });

// Test-only: ?hold=N runs straight to the picture of pass N and holds it.
const hold = Number(new URLSearchParams(location.search).get('hold') ?? -1);

// The largest 4:3 box that fits, in whole multiples of 320x240 device
// pixels when asked (and possible). A change of the device pixel ratio
// alone (the window moved to another screen, a zoom) fires no resize: each
// picture looks whether it is still the ratio fitted for.
let fittedRatio = 0;
function fit() {
  const ratio = devicePixelRatio || 1;
  fittedRatio = ratio;
  let width = Math.min(innerWidth, innerHeight * 4 / 3);
  const k = Math.floor(Math.min(innerWidth * ratio / 320, innerHeight * ratio / 240));
  if (integer.checked && k >= 1) width = 320 * k / ratio;
  canvas.style.width = `${width}px`;
  canvas.style.height = `${width * 3 / 4}px`;
  text.style.fontSize = `${width / 48}px`;  // 80 columns of 0.6 em, 25 rows of 1.2 em
}
addEventListener('resize', fit);
fit();

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}
// The controls give the focus back at once, so that the next key ends the
// demo rather than working the control.
integer.addEventListener('change', () => { fit(); integer.blur(); });
const fullscreen = document.getElementById('fullscreen');
fullscreen.addEventListener('click', () => { toggleFullscreen(); fullscreen.blur(); });

// Where the browser allows it, the page's files are kept for opening it
// again offline.
navigator.serviceWorker?.register('service-worker.js').catch(() => {});

// As on a PC, modifier and lock keys alone put nothing in the keyboard buffer.
const noKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Fn', 'FnLock', 'Hyper', 'Super',
  'Symbol', 'SymbolLock', 'CapsLock', 'NumLock', 'ScrollLock']);

// A key or a tap while the module is still loading ends the demo as soon
// as it runs, as a key pressed before a DOS program starts does.
let demo = null;
let keyEarly = false;
function pressKey() {
  if (!demo) keyEarly = true;
  else if (!demo.finished) demo.pressKey();
}
addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.altKey) {
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
  } else if (!noKeys.has(event.key)) {
    pressKey();
  }
});
canvas.addEventListener('pointerdown', pressKey);

let shown = false;  // the first picture is marked for the record
try {
  demo = await startDemo({
    createModule,
    holdAt: hold,
    onPicture: () => {
      if ((devicePixelRatio || 1) !== fittedRatio) fit();
      context.putImageData(demo.picture, 0, 0);
      if (!shown) performance.mark('octa-first-picture');
      shown = true;
    },
    onFinished: showTextScreen,
  });
} catch (e) {
  status.textContent = `The demo could not start: ${e.message ?? e}`;
  throw e;
}
window.octaDemo = demo;
if (keyEarly) demo.pressKey();
status.textContent = 'any key or a tap ends it';

// The 80x25 screen from the model's cells, coloured by the DAC's first 16
// entries, with the cursor where the model left it.
function showTextScreen(exitStatus) {
  const cells = demo.textCells();
  const palette = demo.palette();
  const colour = (i) => `rgb(${palette[i] & 0xFF},${palette[i] >> 8 & 0xFF},${palette[i] >> 16 & 0xFF})`;
  const cursor = demo.cursor();
  text.replaceChildren();
  for (let row = 0; row < 25; ++row) {
    const line = document.createElement('div');
    line.className = 'row';
    let span = null;
    let attribute = -1;
    for (let column = 0; column < 80; ++column) {
      const cell = cells[row * 80 + column];
      const code = cell & 0xFF;
      const isCursor = row === cursor.row && column === cursor.column;
      if (!span || (cell >> 8) !== attribute || isCursor || span.classList.contains('cursor')) {
        attribute = cell >> 8;
        span = line.appendChild(document.createElement('span'));
        span.style.color = colour(attribute & 0x0F);
        span.style.background = colour(attribute >> 4 & 0x07);
        if (isCursor) span.className = 'cursor';
      }
      span.textContent += code >= 0x20 && code < 0x7F ? String.fromCharCode(code) : ' ';
    }
    text.appendChild(line);
  }
  document.body.classList.add('finished');
  status.textContent = `exit status ${exitStatus}`;
}
