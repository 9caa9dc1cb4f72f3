// Runs the system's entry on the adapter model with a front end attached.
#pragma once

#include "platform/native/adapter.h"

namespace frontend {

// Powers the model up on `clock`, with the access log on if `logging`,
// calls `onRetrace` at every retrace start, `poll` at every pending-key
// check and `onLog` after every entry of the log, runs the demo and
// detaches again. Returns the demo's result.
int runDemo(vga::ClockSource clock, void (*onRetrace)(void*), void (*poll)(void*), bool logging = false,
            void (*onLog)(void*) = nullptr);

}  // namespace frontend
