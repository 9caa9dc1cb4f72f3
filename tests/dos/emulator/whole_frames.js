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
// Which pass a picture is, tools/pass_matcher.py tells (it runs under
// python3): the native build's page of each pass in the RGB these
// emulators make of it (their DAC turns a 6-bit value c into
// (c << 2) | (c >> 4)), by hash, and, for the pictures of a run in order,
// the pass each stands for after the one before. MACHINE is the emulated
// machine (dosbox.conf's machine=), the emulator's own default unless
// given; as a plain VGA (vgaonly) the DOSBox hands its frames over at
// 640x400 in RGB565, so each 8-bit level keeps its top 5 bits (red and
// blue) or 6 (green) there: the matcher's dosbox-rgb565 DAC. The emulator
// calls onFrame with the RGB picture of each frame that differs from the
// one before (DOSBox-X's, and DOSBox's as a plain VGA, at 640x400, each
// pixel doubled both ways); from the first picture that is a known one
// (the blank page before pass 0, or a pass), each must be one too, of the
// pass after the one before: a picture that is no pass is a torn frame, a
// pass left out one never shown. The emulator keeps to real time, so S
// seconds (10 unless given) of the demo are S seconds of the clock; the
// passes shown per second are printed. Ends with status 0 when all of them
// were whole and none was left out, 1 otherwise.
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

const digest = (bytes) => crypto.createHash("sha1").update(bytes).digest("hex");
const MATCHER = path.join(__dirname, "..", "..", "..", "tools", "pass_matcher.py");

// The hash of every pass's picture in RGB, to the passes that drew it (the
// blank page before pass 0 is pass -1), from the matcher, which writes it
// to `file`.
function knownPictures(native, dac, file) {
    execFileSync("python3", [MATCHER, "table", "--native", native, "--dac", dac, "--out", file],
        { stdio: ["ignore", "inherit", "inherit"] });
    return new Map(Object.entries(JSON.parse(fs.readFileSync(file, "utf8"))));
}

// The pass each picture of `hashes` stands for, in order (null for one
// that is no pass's), from the matcher and its table in `file`.
function followPasses(hashes, file) {
    const out = execFileSync("python3", [MATCHER, "follow", "--table", file],
        { input: JSON.stringify(hashes), stdio: ["pipe", "pipe", "inherit"], maxBuffer: 64 << 20 });
    return JSON.parse(out.toString());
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
    const table = path.join(directory, "passes.json");
    try {
        const known = knownPictures(options.native, plainVga ? "dosbox-rgb565" : "dosbox", table);
        const ci = await startEmulator(options.emulator, config(options.cycles, options.machine), [{ name: "OCTA.COM", file: options.program }]);

        const doubled = options.emulator === "dosbox-x" || plainVga;
        // The hash of every picture from the first known one on.
        const state = { hashes: [], start: 0, end: 0 };
        const done = new Promise((resolve) => {
            ci.events().onFrame((rgb) => {
                if (!rgb || state.end) return;
                // DOSBox shows mode 13h at 320x200 (and text at 640x400), DOSBox-X,
                // and DOSBox as a plain VGA, show both at 640x400.
                if (doubled && ci.width() === 640 && ci.height() === 400) rgb = everyOtherPixel(rgb);
                else if (ci.width() !== 320 || ci.height() !== 200) return;
                const hash = digest(rgb);
                if (!state.hashes.length && !known.has(hash)) return;  // the mode set and the clear before the first flip
                const now = Date.now();
                if (!state.hashes.length) state.start = now;
                state.hashes.push(hash);
                if (now - state.start >= options.seconds * 1000) {
                    state.end = now;
                    resolve();
                }
            });
        });
        const timeout = new Promise((resolve) => setTimeout(resolve, (options.seconds + 60) * 1000));
        await Promise.race([done, timeout]);
        await Promise.race([ci.exit(), new Promise((resolve) => setTimeout(resolve, 2000))]);

        const passes = followPasses(state.hashes, table);
        const torn = [], skipped = [], shown = new Set();
        let last = null;
        passes.forEach((pass, frame) => {
            if (pass === null) {
                torn.push(frame);
                return;
            }
            if (last !== null && pass > last + 1) skipped.push(`${last + 1}-${pass - 1}`);
            last = pass;
            shown.add(pass);
        });
        const perSecond = (shown.size / ((state.end - state.start) / 1000)).toFixed(1);
        const faults = [];
        if (!state.end) faults.push(`the demo did not run for ${options.seconds} s (${passes.length} frames in graphics)`);
        if (torn.length) faults.push(`${torn.length} frames are no whole pass, the first at frames ${torn.slice(0, 5).join(", ")}`);
        if (skipped.length) faults.push(`passes never shown: ${skipped.slice(0, 10).join(", ")}`);
        console.log(`${options.emulator}${options.machine ? ` (${options.machine})` : ""}, ${options.cycles} cycles: ${passes.length} pictures, ${shown.size} passes shown, ${perSecond} a second` +
            (faults.length ? "" : ", every frame whole"));
        for (const f of faults) console.error("  " + f);
        return faults.length ? 1 : 0;
    } finally {
        fs.rmSync(directory, { recursive: true, force: true });
    }
}

main().then((status) => process.exit(status)).catch((e) => {
    console.error(e.message);
    process.exit(1);
});
