// Signals that end the process: the handlers ask the running demo to stop
// (frontend/runner/stop.h), so the front end ends the loop at the next
// pending-key check, puts the terminal and the window back and removes any
// unfinished output; the process then ends by the same signal, its default
// action restored, so that whoever started it sees it killed by that
// signal (a shell's $? is 128 + its number: 130 for SIGINT, 143 for
// SIGTERM) and a shell running a loop or a script around it stops too.
#pragma once

namespace frontend {

// Installs the handlers for every signal whose default action ends the
// process and that can be caught, except those ignored when octa started:
// an ignored SIGINT or SIGHUP (a background job, nohup) stays ignored.
//
// The first signal only asks for the stop; a second one, when the first
// could not be acted on (a write stuck on a stopped terminal), runs the
// emergency action and ends the process at once by that second signal.
// SIGXFSZ that the process's own write raised (the file size limit of
// ulimit -f) is no stop: the write fails with EFBIG instead, and that is
// reported as the failed write it is. A fault of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT not sent
// by another process) runs the emergency action and then takes the
// signal's default action, core dump included.
void installSignalHandlers();

// Ends the process by signal `number`, with its default action: the way a
// stop asked for by a signal ends, once everything is put back. Returns
// only if that action does not end the process.
void endBySignal(int number);

}  // namespace frontend
