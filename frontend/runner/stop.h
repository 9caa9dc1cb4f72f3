// Asking a running demo to stop, from anywhere, a signal handler included,
// and the one thing that must still happen when the process can't wait for
// the loop to end.
//
// The command line's signal handlers ask for the stop; the front ends look
// at it wherever they wait or write, and the demo runner presses the key at
// the next pending-key check, so the loop ends, the front end takes itself
// down, and the process ends as the signal would have ended it.
#pragma once

#include <signal.h>

namespace frontend {

// Signals a fault of the running code raises, where going on is no option:
// never blocked, in any thread.
inline constexpr int faultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Asks for the stop, for `reason` (non-zero: the number of the signal that
// asked). Only the first reason is kept. Async-signal-safe.
void requestStop(int reason);

// The reason a stop was asked for, or 0. Async-signal-safe.
int stopRequested();

// The front end's way to put things back at once (the terminal's settings,
// an unfinished file), for a handler that can't wait for the loop: only
// async-signal-safe calls. Null for none.
void setEmergencyAction(void (*action)());
void runEmergencyAction();

}  // namespace frontend
