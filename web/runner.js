// Runs the demo's module in the page, paced by the wall clock, and reads
// the model's state for whoever shows it. Nothing here touches the page
// itself: the demo page (page.js) and any other view build on startDemo.
import createModule from './octa.js';

// Display refreshes a second: a 25.175 MHz dot clock, 800 x 449 dots.
export const refreshRate = 25175000 / (800 * 449);

// The most the demo catches up after a late animation callback; after a
// longer gap (a hidden tab, a stall) it goes on from where it was.
const maxCatchUp = refreshRate / 4;

// Starts the demo. `onPicture()` is called after each animation callback
// that moved the picture on, `onFinished(status)` once the demo has ended.
// With `holdAt` set to a pass, the demo runs as fast as it can until the
// picture drawn in that pass is on the display and holds there.
export async function startDemo({ onPicture = () => {}, onFinished = () => {}, holdAt = -1 } = {}) {
  let wake = null;  // set while the module sleeps
  let status = null;
  let base = null;  // retraces due at baseTime, from which the wall clock counts
  let baseTime = 0;
  let target = 0;   // the retrace at which the module is to sleep next
  let started = false;  // until the first animation callback, it sleeps at once

  const m = await createModule({
    frameDue: (retraces) => (holdAt >= 0 ? started && m._webPasses() <= holdAt : retraces < target),
    sleep: (wakeUp) => { wake = wakeUp; },
    finished: (s) => { status = s; },
  });
  const heap = () => m.HEAPU8.buffer;
  const picture = new ImageData(new Uint8ClampedArray(heap(), m._webPicture(), 320 * 200 * 4), 320, 200);

  const demo = {
    module: m,
    picture,
    get finished() { return status !== null; },
    get status() { return status; },
    get held() { return wake !== null && holdAt >= 0 && m._webPasses() > holdAt; },
    // Passes finished and display refreshes so far.
    passes: () => m._webPasses(),
    retraces: () => m._webRetraces(),
    // Holds at the picture drawn in `pass`, running flat out until then
    // (a later pass than the current one: a step); -1 plays on in time.
    holdAt(pass) { holdAt = pass; base = null; },
    pressKey() { demo.holdAt(-1); m._webPressKey(); },
    // The model's state, as views into the module's memory.
    planes: () => new Uint32Array(heap(), m._webPlanes(), 0x10000),
    dac: () => new Uint8Array(heap(), m._webDac(), 256 * 3),
    sequencerRegisters: () => new Uint8Array(heap(), m._webSequencerRegisters(), 5),
    crtcRegisters: () => new Uint8Array(heap(), m._webCrtcRegisters(), 0x19),
    displayStart: () => m._webDisplayStart(),
    textCells: () => new Uint16Array(heap(), m._webTextCells(), 80 * 25),
    cursor: () => { const c = m._webCursor(); return { row: c >> 8, column: c & 0xFF }; },
  };

  function tick(now) {
    if (status !== null) return;
    requestAnimationFrame(tick);
    if (!wake) return;
    if (holdAt >= 0) {
      if (demo.held) return;
    } else {
      const shown = m._webRetraces();
      if (base === null || (now - baseTime) * refreshRate / 1000 + base - shown > maxCatchUp) {
        base = shown + 1;
        baseTime = now;
      }
      target = base + Math.floor((now - baseTime) * refreshRate / 1000);
      if (shown >= target) return;
    }
    const w = wake;
    wake = null;
    started = true;
    w();
    onPicture();
    if (status !== null) onFinished(status);
  }

  m._webRun();  // runs up to the first retrace and sleeps there
  requestAnimationFrame(tick);
  return demo;
}
