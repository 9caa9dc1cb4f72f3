#!/usr/bin/env node
// Runs a folder's RUN.BAT in the WebAssembly DOSBox or DOSBox-X of the
// emulators package, under Node, the way tools/dosbox.py runs it in
// Debian's DOSBox, and brings back what it wrote.
//
//   node run_batch.js --emulator dosbox|dosbox-x --drive DIR --conf FILE
//                     [--done NAME] [--seconds S]
//
// Every file of DIR becomes a file of drive C:, FILE (a dosbox.conf whose
// [autoexec] section mounts the folder and calls RUN.BAT) the emulator's
// configuration. Once the batch has written NAME (DONE.TXT unless given),
// as its last line, every file of drive C: is written back into DIR and the
// emulator is stopped. Ends with status 0 then, and with 1 when NAME has
// not appeared within S seconds (60 unless given).
"use strict";
const fs = require("fs");
const path = require("path");
const { parseOptions, startEmulator } = require("./emulator");

function parseArguments(argv) {
    const options = parseOptions(argv, ["emulator", "drive", "conf", "done", "seconds"],
        { done: "DONE.TXT", seconds: 60 }, ["emulator", "drive", "conf"]);
    options.seconds = Number(options.seconds);
    return options;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The files at the top of the emulator's drive (its tree's root is the
// folder drive C: is mounted on).
const topFiles = (root) => root.nodes.filter((node) => !node.nodes).map((node) => node.name);

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const entries = fs.readdirSync(options.drive).filter((name) => fs.statSync(path.join(options.drive, name)).isFile());
    const ci = await startEmulator(options.emulator, fs.readFileSync(path.join(options.drive, options.conf), "utf8"),
        entries.map((name) => ({ name, file: path.join(options.drive, name) })));
    const deadline = Date.now() + options.seconds * 1000;
    let done = false;
    // The tree is asked rather than the file: DOSBox-X leaves a read of a
    // file that is not there unanswered.
    let names = [];
    while (!done && Date.now() < deadline) {
        await sleep(250);
        names = topFiles(await ci.fsTree());
        done = names.includes(options.done);
    }
    if (done) {
        for (const name of names) {
            const contents = await ci.fsReadFile(name);
            fs.writeFileSync(path.join(options.drive, name), contents);
        }
    } else {
        console.error(`${options.emulator}: the batch wrote no ${options.done} within ${options.seconds} s`);
    }
    await Promise.race([ci.exit(), sleep(2000)]);
    process.exit(done ? 0 : 1);
}

function run() {
    main().catch((e) => {
        console.error(e instanceof Error ? e.message : e);
        process.exit(1);
    });
}

if (require.main === module) run();

module.exports = { run };
