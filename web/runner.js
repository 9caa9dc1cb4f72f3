// Runs one of the page's modules in the page, paced by the wall clock: the
// demo page (page.js) runs the demo's module, the inspector (inspector.js)
// its own. Nothing here touches the page itself. The views of the model
// are in web/module_view.cpp; which module exports which of them
// (the text screen, textCells and cursor, only the demo's) is said in
// web/CMakeLists.txt.

// Display refreshes a second: a 25.175 MHz dot clock, 800 x 449 dots.
export const refreshRate = 25175000 / (800 * 449);

// The most the demo catches up after a late animation callback, in
// seconds; after a longer gap (a hidden tab, a stall) it goes on from
// where it was.
const maxCatchUp = 1 / 4;

// Starts the module made by `createModule` (the default export of its
// emscripten file) with `run`, which calls the module's entry; each call
// makes a new instance, powered on afresh. `onPicture()` is called after
// each animation callback that moved the picture on, `onFinished(status)`
// once the demo has ended. With `holdAt` set to a pass, the demo runs as
// fast as it can until the picture drawn in that pass is on the display
// and holds there.
export async function startDemo({ createModule, run = (m) => m._webRun(), onPicture = () => {},
  onFinished = () => {}, holdAt = -1 } = {}) {
  let wake = null;  // set while the module sleeps
  let status = null;
  let base = null;  // retraces due at baseTime, from which the wall clock counts
  let baseTime = 0;
  let target = 0;   // the retrace at which the module is to sleep next
  let started = false;  // until the first animation callback, it sleeps at once
  let paused = false;
  let stepping = false;  // running to the module's next sleep, whatever the clock says
  let speed = 1;
  let asked = false;  // an animation callback is asked for

  const m = await createModule({
    frameDue: (retraces) => stepping ||
      (holdAt >= 0 ? started && m._webPasses() <= holdAt : !paused && retraces < target),
    sleep: (wakeUp) => { wake = wakeUp; },
    finished: (s) => { status = s; },
  });
  const view = (Type, pointer, length) => new Type(m.HEAPU8.buffer, pointer, length);

  // Runs the module on from where it sleeps until it sleeps again.
  function resume() {
    const w = wake;
    wake = null;
    started = true;
    w();
  }

  // Paused or ended, no animation callback is asked for: it costs nothing.
  function ask() {
    if (asked || paused || status !== null) return;
    asked = true;
    requestAnimationFrame(tick);
  }

  const demo = {
    module: m,
    view,
    picture: new ImageData(view(Uint8ClampedArray, m._webPicture(), 320 * 200 * 4), 320, 200),
    get finished() { return status !== null; },
    get status() { return status; },
    get sleeping() { return wake !== null; },
    get held() { return wake !== null && holdAt >= 0 && m._webPasses() > holdAt; },
    get paused() { return paused; },
    // Passes finished and display refreshes so far.
    passes: () => m._webPasses(),
    retraces: () => m._webRetraces(),
    // Holds at the picture drawn in `pass`, running flat out until then
    // (a later pass than the current one: a step); -1 plays on in time.
    holdAt(pass) { holdAt = pass; base = null; },
    pressKey() { demo.holdAt(-1); m._webPressKey(); },
    pause(value) { paused = value; base = null; ask(); },
    // Display refreshes a second of the model, as a share of the real ones.
    setSpeed(value) { speed = value; base = null; },
    // Runs to the module's next sleep at once, whatever the clock or a
    // pause says; false when it is not asleep.
    step() {
      if (!wake) return false;
      stepping = true;
      try { resume(); } finally { stepping = false; }
      return true;
    },
    palette: () => view(Uint32Array, m._webPalette(), 256),  // the DAC as canvas pixels
    textCells: () => view(Uint16Array, m._webTextCells(), 80 * 25),
    cursor: () => { const c = m._webCursor(); return { row: c >> 8, column: c & 0xFF }; },
  };

  function tick(now) {
    asked = false;
    ask();
    if (!wake || paused) return;
    if (holdAt >= 0) {
      if (demo.held) return;
    } else {
      const shown = m._webRetraces();
      const rate = refreshRate * speed;
      if (base === null || (now - baseTime) * rate / 1000 + base - shown > rate * maxCatchUp) {
        base = shown + 1;
        baseTime = now;
      }
      target = base + Math.floor((now - baseTime) * rate / 1000);
      if (shown >= target) return;
    }
    resume();
    onPicture();
    if (status !== null) onFinished(status);
  }

  run(m);  // runs up to the first retrace and sleeps there
  ask();
  return demo;
}
