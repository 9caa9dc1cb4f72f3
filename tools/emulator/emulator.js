// What the scripts that run the emulators package's DOSBox and DOSBox-X
// under Node share: their command lines, and starting an emulator.
"use strict";
const fs = require("fs");
const path = require("path");

// The options of `argv`, given as --NAME VALUE pairs, over `defaults`: each
// NAME one of `names`, a repeated one gathered where its default is a list,
// and each of `required` given. An --emulator must name one of the two.
function parseOptions(argv, names, defaults, required) {
    const options = { ...defaults };
    for (let i = 0; i < argv.length; i += 2) {
        const name = argv[i].replace(/^--/, "");
        if (!names.includes(name) || i + 1 >= argv.length) throw new Error(`unknown or incomplete option ${argv[i]}`);
        if (Array.isArray(options[name])) options[name] = [...options[name], argv[i + 1]];
        else options[name] = argv[i + 1];
    }
    if (required.some((name) => !options[name])) {
        const listed = required.map((name) => `--${name}`);
        throw new Error(`${listed.slice(0, -1).join(", ")} and ${listed.at(-1)} are needed`);
    }
    if ("emulator" in options && !["dosbox", "dosbox-x"].includes(options.emulator)) {
        throw new Error(`no emulator ${options.emulator}`);
    }
    return options;
}

// The emulator ("dosbox" or "dosbox-x") started on the text of a
// dosbox.conf, with `files`, each { name, file }, on its drive: the file at
// the path `file` under the name `name`. Each is read into a buffer of its
// own: a small file read by Node shares a larger pooled buffer, all of
// which the emulator would take.
function startEmulator(emulator, dosboxConf, files) {
    require("emulators");
    const emulators = globalThis.emulators;
    emulators.pathPrefix = path.join(__dirname, "node_modules", "emulators", "dist") + path.sep;
    const start = emulator === "dosbox" ? "dosboxNode" : "dosboxXNode";
    return emulators[start]([
        { dosboxConf, jsdosConf: { version: "8.4.2" } },
        ...files.map(({ name, file }) => ({ path: name, contents: new Uint8Array(fs.readFileSync(file)) })),
    ]);
}

module.exports = { parseOptions, startEmulator };
