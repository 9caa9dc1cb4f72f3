#!/usr/bin/env node
// Runs a folder's RUN.BAT in the WebAssembly DOSBox or DOSBox-X of the
// emulators package, under Node, the way tests/dos/run-dosbox runs it in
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

function parseArguments(argv) {
    const options = { done: "DONE.TXT", seconds: 60 };
    for (let i = 0; i < argv.length; i += 2) {
        const name = argv[i].replace(/^--/, "");
        if (!["emulator", "drive", "conf", "done", "seconds"].includes(name) || i + 1 >= argv.length) {
            throw new Error(`unknown or incomplete option ${argv[i]}`);
        }
        options[name] = argv[i + 1];
    }
    if (!options.emulator || !options.drive || !options.conf) throw new Error("--emulator, --drive and --conf are needed");
    if (!["dosbox", "dosbox-x"].includes(options.emulator)) throw new Error(`no emulator ${options.emulator}`);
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
    require("emulators");
    const emulators = globalThis.emulators;
    emulators.pathPrefix = path.join(__dirname, "node_modules", "emulators", "dist") + path.sep;
    const start = options.emulator === "dosbox" ? "dosboxNode" : "dosboxXNode";
    // Each file a copy with a buffer of its own (see whole_frames.js).
    const ci = await emulators[start]([
        { dosboxConf: fs.readFileSync(path.join(options.drive, options.conf), "utf8"), jsdosConf: { version: "8.4.2" } },
        ...entries.map((name) => ({ path: name, contents: new Uint8Array(fs.readFileSync(path.join(options.drive, name))) })),
    ]);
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

main().catch((e) => {
    console.error(e instanceof Error ? e.message : e);
    process.exit(1);
});
