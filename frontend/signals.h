// SIGINT and SIGTERM: the front ends end the demo's loop at the next
// pending-key check, put the terminal and the window back and exit with
// 128 + the signal's number (130, 143).
#pragma once

namespace frontend {

// Installs the handlers. The first signal is only noted; a second one, when
// the first could not be acted on (a write stuck on a stopped terminal),
// runs the emergency action and ends the process at once.
void installSignalHandlers();

// The signal caught so far, or 0.
int caughtSignal();

// Called from the handler on a second signal, before _exit. It must be
// async-signal-safe: tcsetattr, write, unlink. Null for none.
void setEmergencyAction(void (*action)());

// Forgets a caught signal (for tests).
void clearCaughtSignal();

}  // namespace frontend
