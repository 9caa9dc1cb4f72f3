#!/usr/bin/env node
// OCTA.COM in the WebAssembly DOSBox or DOSBox-X of the emulators package,
// under Node, on an emulated 386 at a fixed number of cycles: every frame
// the emulator shows must be the whole page of one pass, and the passes
// shown must follow one another with none left out. The two take the new
// start address over at different points of the frame.
//
//   node whole_frames.js --program OCTA.COM --native octa_native_frames
//                        --cycles N [--seconds S] [--emulator dosbox|dosbox-x]
//                        [--machine MACHINE]
//
// The native build writes the page each pass draws (octa_native_frames
// --pictures); each becomes the RGB the emulator makes of it, whose DAC
// turns a 6-bit value c into (c << 2) | (c >> 4). MACHINE is the
// emulated machine (dosbox.conf's machine=), the emulator's own default
// unless given; as a plain VGA (vgaonly) the DOSBox hands its frames over
// at 640x400 in RGB565, so each 8-bit level keeps its top 5 bits (red and
// blue) or 6 (green) there. The emulator calls
// onFrame with the RGB picture of each frame that differs from the one
// before (DOSBox-X's at 640x400, each pixel doubled both ways); from the first picture that is a known one (the blank page
// before pass 0, or a pass), each must be one too, of the pass after the
// one before: a picture that is no pass is a torn frame, a pass left out
// one never shown. The animation repeats every 360 passes, so a picture
// stands for every pass that drew it, and the first one not before the
// last pass shown is taken. The emulator keeps to real time, so S seconds (10
// unless given) of the demo are S seconds of the clock; the passes shown
// per second are printed. Ends with status 0 when all of them were whole
// and none was left out, 1 otherwise.
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { parseOptions, startEmulator } = require("./emulator");
const { execFileSync } = require("child_process");

function parseArguments(argv) {
    const options = parseOptions(argv, ["program", "native", "cycles", "seconds", "emulator", "machine"],
        { seconds: 10, emulator: "dosbox", machine: "" }, ["program", "native", "cycles"]);
    options.cycles = Number(options.cycles);
    options.seconds = Number(options.seconds);
    return options;
}

// The program's palette as the emulator shows it: four ramps of 64 levels,
// blue, green, red and yellow.
function emulatorPalette(rgb565) {
    const rgb = new Uint8Array(256 * 3);
    const [red, green] = rgb565 ? [0xF8, 0xFC] : [0xFF, 0xFF];  // blue as red
    for (let i = 0; i < 256; ++i) {
        const level = i & 63, c = (level << 2) | (level >> 4);
        const [r, g, b] = [[0, 0, c], [0, c, 0], [c, 0, 0], [c, c, 0]][i >> 6];
        rgb.set([r & red, g & green, b & red], 3 * i);
    }
    return rgb;
}

const digest = (bytes) => crypto.createHash("sha1").update(bytes).digest("hex");

// The hash of every pass's picture in RGB, to the passes that drew it; the
// blank page before pass 0 is pass -1.
function knownPictures(native, passes, directory, rgb565) {
    const file = path.join(directory, "passes.bin");
    try {
        execFileSync(native, ["--pictures", file, String(passes)], { stdio: ["ignore", "ignore", "inherit"] });
    } catch (e) {
        if (e.status !== 35) throw new Error(`${native} ended with ${e.status}`);
    }
    const indices = fs.readFileSync(file);
    const palette = emulatorPalette(rgb565);
    const known = new Map([[digest(new Uint8Array(64000 * 3)), [-1]]]);
    const rgb = new Uint8Array(64000 * 3);
    for (let n = 0; n < passes; ++n) {
        for (let i = 0; i < 64000; ++i) rgb.set(palette.subarray(3 * indices[64000 * n + i], 3 * indices[64000 * n + i] + 3), 3 * i);
        const key = digest(rgb);
        known.set(key, [...(known.get(key) || []), n]);
    }
    return known;
}

// A 640x400 RGB picture, each pixel of 320x200 shown as two by two, back at
// 320x200.
function everyOtherPixel(rgb) {
    const small = new Uint8Array(64000 * 3);
    for (let y = 0; y < 200; ++y)
        for (let x = 0; x < 320; ++x) small.set(rgb.subarray(6 * (640 * y + x), 6 * (640 * y + x) + 3), 3 * (320 * y + x));
    return small;
}

function config(cycles, machine) {
    return (machine ? `[dosbox]\nmachine=${machine}\n` : "") + `[cpu]\ncore=normal\ncputype=386\ncycles=fixed ${cycles}\n[mixer]\nnosound=true\n` +
        `[autoexec]\nmount c .\nc:\nOCTA\n`;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const plainVga = options.emulator === "dosbox" && options.machine === "vgaonly";
    const directory = fs.mkdtempSync(path.join(os.tmpdir(), "octa-emulator-"));
    let known;
    try {
        // More passes than frames can be shown at 70.086 a second, with room
        // for an emulator that runs ahead of the clock.
        known = knownPictures(options.native, Math.ceil(options.seconds * 70.086 * 1.5) + 100, directory, plainVga);
    } finally {
        fs.rmSync(directory, { recursive: true, force: true });
    }

    const ci = await startEmulator(options.emulator, config(options.cycles, options.machine), [{ name: "OCTA.COM", file: options.program }]);

    const doubled = options.emulator === "dosbox-x" || plainVga;
    const state = { frames: 0, last: null, torn: [], skipped: [], shown: new Set(), start: 0, end: 0 };
    const done = new Promise((resolve) => {
        ci.events().onFrame((rgb) => {
            if (!rgb || state.end) return;
            // DOSBox shows mode 13h at 320x200 (and text at 640x400), DOSBox-X,
            // and DOSBox as a plain VGA, show both at 640x400.
            if (doubled && ci.width() === 640 && ci.height() === 400) rgb = everyOtherPixel(rgb);
            else if (ci.width() !== 320 || ci.height() !== 200) return;
            const passes = known.get(digest(rgb));
            if (state.last === null && !passes) return;  // the mode set and the clear before the first flip
            const now = Date.now();
            if (state.last === null) state.start = now;
            const frame = state.frames++;
            if (!passes) {
                state.torn.push(frame);
            } else {
                const pass = state.last === null ? passes[0]
                    : passes.find((n) => n >= state.last) ?? passes[passes.length - 1];
                if (state.last !== null && pass > state.last + 1) state.skipped.push(`${state.last + 1}-${pass - 1}`);
                state.last = pass;
                state.shown.add(pass);
            }
            if (now - state.start >= options.seconds * 1000) {
                state.end = now;
                resolve();
            }
        });
    });
    const timeout = new Promise((resolve) => setTimeout(resolve, (options.seconds + 60) * 1000));
    await Promise.race([done, timeout]);
    await Promise.race([ci.exit(), new Promise((resolve) => setTimeout(resolve, 2000))]);

    const perSecond = (state.shown.size / ((state.end - state.start) / 1000)).toFixed(1);
    const faults = [];
    if (!state.end) faults.push(`the demo did not run for ${options.seconds} s (${state.frames} frames in graphics)`);
    if (state.torn.length) faults.push(`${state.torn.length} frames are no whole pass, the first at frames ${state.torn.slice(0, 5).join(", ")}`);
    if (state.skipped.length) faults.push(`passes never shown: ${state.skipped.slice(0, 10).join(", ")}`);
    console.log(`${options.emulator}${options.machine ? ` (${options.machine})` : ""}, ${options.cycles} cycles: ${state.frames} pictures, ${state.shown.size} passes shown, ${perSecond} a second` +
        (faults.length ? "" : ", every frame whole"));
    for (const f of faults) console.error("  " + f);
    process.exit(faults.length ? 1 : 0);
}

main().catch((e) => {
    console.error(e.message);
    process.exit(1);
});
