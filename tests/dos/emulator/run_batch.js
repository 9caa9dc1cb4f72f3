#!/usr/bin/env node
// A folder's RUN.BAT in the emulators package's DOSBox or DOSBox-X, with
// the command line of tools/emulator/run_batch.js, which runs it.
"use strict";
require("../../../tools/emulator/run_batch").run();
