#!/usr/bin/env node
// Runs DOS commands in the WebAssembly DOSBox-X of the emulators package
// (installed by tools/emulator/install), under Node, as the processor
// type given, and waits for a line on the text screen.
//
//   node line_in_dosbox_x.js --cputype TYPE --line TEXT [--file PATH]...
//                            [--command COMMAND]... [--seconds S]
//
// Each file given becomes a file of drive C: under its own name. DOSBox-X's
// DOS writes TEXT with ECHO first and then runs the commands, which end
// on a line of their own that stays (a program that halts, a boot loader
// that stops). Commands are not echoed, so no prompt row is on the screen
// to begin as TEXT does. The line has come once the last row with
// anything on it shows, in its first cells as many as TEXT has
// characters, the same pixels as another row, the one ECHO wrote: the
// same characters in the same font and colours. Ends with status 0 then, and with 1, saying what
// the screen shows, when it has not within S seconds (60 unless given).
//
// The screen is watched, rather than a file read back from drive C:: runs
// that read the drive back through the emulator while DOS ran ended now
// and then in a crash of the emulator itself, runs that only watch its
// frames did not.
"use strict";
const path = require("path");
const { parseOptions, startEmulator } = require("../dos/emulator/emulator");

// 80x25 text as DOSBox-X shows it, in cells of 9x16 pixels.
const COLUMNS = 80, ROWS = 25, TEXT_WIDTH = 720, TEXT_HEIGHT = 400;

function parseArguments(argv) {
    const options = parseOptions(argv, ["cputype", "line", "file", "command", "seconds"],
        { seconds: 60, file: [], command: [] }, ["cputype", "line"]);
    if (!/^[ -~]+$/.test(options.line) || /[<>|]/.test(options.line)) throw new Error("--line must be plain text ECHO can write");
    options.seconds = Number(options.seconds);
    return options;
}

// The RGB picture's text rows, each as the pixels of its first `columns`
// character cells, in hexadecimal; a row of one colour only is "".
function rows(rgb, width, height, columns) {
    const cellWidth = width / COLUMNS, cellHeight = height / ROWS;
    const result = [];
    for (let r = 0; r < ROWS; ++r) {
        const parts = [];
        for (let y = r * cellHeight; y < (r + 1) * cellHeight; ++y) {
            const start = 3 * (width * y);
            parts.push(Buffer.from(rgb.subarray(start, start + 3 * cellWidth * columns)).toString("hex"));
        }
        const text = parts.join("");
        result.push(/^(.{6})\1*$/.test(text) ? "" : text);
    }
    return result;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const conf = `[sdl]\noutput=surface\n[cpu]\ncore=normal\ncputype=${options.cputype}\n[mixer]\nnosound=true\n` +
        `[speaker]\npcspeaker=false\n[autoexec]\n@echo off\nmount c .\nc:\necho ${options.line}\n` +
        options.command.map((command) => command + "\n").join("");
    const ci = await startEmulator("dosbox-x", conf, options.file.map((file) => ({ name: path.basename(file), file })));
    let latest = null;
    ci.events().onFrame((rgb) => {
        if (rgb) latest = { rgb: new Uint8Array(rgb), width: ci.width(), height: ci.height() };
    });
    const deadline = Date.now() + options.seconds * 1000;
    let found = false;
    let last = "no frame";
    while (!found && Date.now() < deadline) {
        await sleep(250);
        if (!latest) continue;
        const { rgb, width, height } = latest;
        if (width !== TEXT_WIDTH || height !== TEXT_HEIGHT) {
            last = `a picture of ${width}x${height}, not the text screen`;
            continue;
        }
        const shown = rows(rgb, width, height, options.line.length);
        const bottom = shown.findLastIndex((row) => row !== "");
        found = bottom > 0 && shown.indexOf(shown[bottom]) < bottom;
        last = `a text screen whose last row with anything on it (${bottom}) is no other row's`;
    }
    if (!found) {
        console.error(`no line ${JSON.stringify(options.line)} again within ` +
            `${options.seconds} s; the screen was ${last}`);
    }
    // The result is known: the emulator is not asked to shut down first.
    process.exit(found ? 0 : 1);
}

main().catch((e) => {
    console.error(e instanceof Error ? e.message : e);
    process.exit(1);
});
