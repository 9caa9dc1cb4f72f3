#include "frontend/signals.h"

#include <signal.h>
#include <unistd.h>

namespace frontend {

static volatile sig_atomic_t caught = 0;
static void (*volatile emergency)() = nullptr;

static void onSignal(int number) {
    if (caught == 0) {
        caught = number;
        return;
    }
    if (emergency) emergency();
    _exit(128 + number);
}

void installSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns EINTR so its loop sees the flag.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int caughtSignal() { return caught; }
void setEmergencyAction(void (*action)()) { emergency = action; }
void clearCaughtSignal() { caught = 0; }

}  // namespace frontend
