// The emulators package's DOSBox and DOSBox-X under Node, for the scripts
// here and in tests/boot: tools/emulator/emulator.js.
"use strict";
module.exports = require("../../../tools/emulator/emulator");
