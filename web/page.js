// The demo page: the picture on a 4:3 canvas as large as fits, any key or a
// tap to end it, then the text screen the demo left behind, from which a
// key or a tap runs it again.
import createModule from './octa.js';
import { startDemo } from './runner.js';

const $ = (id) => document.getElementById(id);
const canvas = $('picture');
const text = $('text');
const status = $('status');
const integer = $('integer');
const again = $('again');
const area = $('screen');
const context = canvas.getContext('2d', { alpha: false });

// Test-only: ?hold=N runs straight to the picture of pass N and holds it.
const hold = Number(new URLSearchParams(location.search).get('hold') ?? -1);

// The largest 4:3 box that fits the space between the lines, in whole
// multiples of 320x240 device pixels when asked (and possible). A change of
// the device pixel ratio alone (the window moved to another screen, a zoom)
// fires nothing: each picture looks whether it is still the ratio fitted
// for. The text screen is as wide, its characters at least 12 pixels.
let fittedRatio = 0;
function fit() {
  const ratio = devicePixelRatio || 1;
  const w = area.clientWidth, h = area.clientHeight;
  fittedRatio = ratio;
  let width = Math.min(w, h * 4 / 3);
  const k = Math.floor(Math.min(w * ratio / 320, h * ratio / 240));
  if (integer.checked && k >= 1) width = 320 * k / ratio;
  canvas.style.width = `${width}px`;
  canvas.style.height = `${width * 3 / 4}px`;
  text.style.fontSize = `${Math.max(12, width / 48.2)}px`;  // 80 columns of about 0.602 em
}
new ResizeObserver(fit).observe(area);
fit();

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}
integer.addEventListener('change', fit);
$('fullscreen').addEventListener('click', toggleFullscreen);

// Where the browser allows it, the page's files are kept for opening it
// again offline.
navigator.serviceWorker?.register('service-worker.js').catch(() => {});

// As on a PC, modifier and lock keys alone put nothing in the keyboard
// buffer. Tab moves between the controls, and Enter or space works the one
// with the focus: Enter ticks the box as space does.
const noKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Fn', 'FnLock', 'Hyper', 'Super',
  'Symbol', 'SymbolLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Tab']);

// A key or a tap ends the run, or after the end starts a new one; while a
// run is loading it ends it as soon as it runs, as a key pressed before a
// DOS program starts does.
let demo = null;
let keyEarly = false;
function pressKey() {
  if (!demo) keyEarly = true;
  else if (demo.finished) runDemo();
  else demo.pressKey();
}
addEventListener('keydown', (event) => {
  const on = (controls) => event.target.matches?.(controls);
  if (event.key === 'Enter' && event.altKey) {
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
  } else if (event.key === 'Enter' && on('input[type=checkbox]')) {
    event.preventDefault();
    if (!event.repeat) event.target.click();
  } else if (!noKeys.has(event.key) && !(event.repeat && demo?.finished) &&
      !(event.key === 'Enter' && on('a,button')) && !(event.key === ' ' && on('button,input'))) {
    pressKey();
  }
});
// While it runs a tap on the picture ends it; after the end a tap anywhere
// on the screen's area runs it again.
area.addEventListener('pointerdown', (event) => {
  if (event.target === canvas || demo?.finished) pressKey();
});
again.addEventListener('click', pressKey);

let shown = false;  // the first picture is marked for the record
let blink = 0;
// A new run from pass 0, on a module instance of its own, as a program is
// loaded afresh each time its command is typed.
async function runDemo() {
  window.octaDemo = demo = null;
  clearInterval(blink);
  context.fillRect(0, 0, 320, 200);
  document.body.classList.remove('finished');
  again.classList.add('unused');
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
  status.textContent = 'any key or a tap on the picture ends it';
  if (keyEarly) demo.pressKey();
  keyEarly = false;
}
runDemo();

// The 80x25 screen from the model's cells, coloured by the DAC's first 16
// entries, with the cursor where the model left it, blinking slowly.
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
  status.textContent = `exit status ${exitStatus}: any key or a tap runs it again`;
  again.classList.remove('unused');
  // Each change of the picture costs the browser a frame: the underline,
  // a layer of its own, changes once a second and a bit.
  const mark = text.querySelector('.cursor').appendChild(document.createElement('i'));
  blink = setInterval(() => { mark.style.opacity = mark.style.opacity ? '' : 0; }, 1060);
}
