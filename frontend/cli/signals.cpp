#include "frontend/cli/signals.h"

#include <signal.h>
#include <unistd.h>

#include "frontend/runner/stop.h"

namespace frontend {

namespace {

sigset_t noted;  // the signals whose handler only notes them

// Signals a fault of the running code raises, where going on is no option.
const int faultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The rest of those whose default action ends the process.
const int endingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void onSignal(int number, siginfo_t* info, void*) {
    bool fault = !sigismember(&noted, number) && (info->si_code > 0 || info->si_pid == getpid());
    if (fault) {
        runEmergencyAction();
        // Blocked until the handler returns; then the default action.
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    if (stopRequested() == 0) {
        requestStop(number);
        return;
    }
    runEmergencyAction();
    _exit(128 + number);
}

void install(int number, bool noteOnly) {
    struct sigaction action = {};
    if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
    action = {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns EINTR so its loop sees the flag.
    action.sa_flags = SA_SIGINFO;
    if (noteOnly) sigaddset(&noted, number);
    if (sigaction(number, &action, nullptr) != 0) sigdelset(&noted, number);
}

}  // namespace

void installSignalHandlers() {
    sigemptyset(&noted);
    for (int number : endingSignals) install(number, true);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) install(number, true);
    // A fault signal sent by another process is only noted too (see
    // onSignal), but it must never be blocked.
    for (int number : faultSignals) install(number, false);
}

}  // namespace frontend
