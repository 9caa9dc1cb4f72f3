// Signals that end the process: the front ends end the demo's loop at the
// next pending-key check, put the terminal and the window back, remove any
// unfinished output and exit with 128 + the signal's number (130 for
// SIGINT, 131 for SIGQUIT, 143 for SIGTERM, ...).
#pragma once

#include <signal.h>

namespace frontend {

// Installs the handlers for every signal whose default action ends the
// process and that can be caught, except those ignored when octa started:
// an ignored SIGINT or SIGHUP (a background job, nohup) stays ignored.
//
// The first signal is only noted; a second one, when the first could not be
// acted on (a write stuck on a stopped terminal), runs the emergency action
// and ends the process at once. A fault of the program itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT not sent by another
// process) runs the emergency action and then takes the signal's default
// action, core dump included.
void installSignalHandlers();

// The signals that are only noted, for a thread to block that must leave
// them to the demo's thread.
void noteOnlySignals(sigset_t* set);

// The signal caught so far, or 0.
int caughtSignal();

// Called from the handler on a second signal or on a fault. It must be
// async-signal-safe: tcsetattr, write, unlink. Null for none.
void setEmergencyAction(void (*action)());

// Forgets a caught signal (for tests).
void clearCaughtSignal();

}  // namespace frontend
