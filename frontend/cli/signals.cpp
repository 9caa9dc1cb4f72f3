#include "frontend/cli/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "frontend/runner/stop.h"

namespace frontend {

namespace {

sigset_t noted;  // the signals whose handler only notes them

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

// The signal's default action, taken at once: the signal raised again, and
// let through where it is blocked (in its own handler, say). Only
// async-signal-safe calls.
void takeDefaultAction(int number) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    raise(number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void onSignal(int number, siginfo_t* info, void*) {
    // Raised by the kernel at a write past the file size limit, which then
    // fails with EFBIG.
    if (number == SIGXFSZ && info->si_code == SI_USER && info->si_pid == getpid()) return;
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
    takeDefaultAction(number);
    _exit(128 + number);  // not reached: the default action of each ends the process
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

void endBySignal(int number) { takeDefaultAction(number); }

}  // namespace frontend
