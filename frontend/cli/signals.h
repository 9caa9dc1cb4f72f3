// Signals that end the process: the handlers ask the running demo to stop
// (frontend/runner/stop.h), so the front end ends the loop at the next
// pending-key check, puts the terminal and the window back and removes any
// unfinished output; the process then exits with 128 + the signal's number
// (130 for SIGINT, 131 for SIGQUIT, 143 for SIGTERM, ...).
#pragma once

namespace frontend {

// Installs the handlers for every signal whose default action ends the
// process and that can be caught, except those ignored when octa started:
// an ignored SIGINT or SIGHUP (a background job, nohup) stays ignored.
//
// The first signal only asks for the stop; a second one, when the first
// could not be acted on (a write stuck on a stopped terminal), runs the
// emergency action and ends the process at once. A fault of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT not sent
// by another process) runs the emergency action and then takes the
// signal's default action, core dump included.
void installSignalHandlers();

}  // namespace frontend
