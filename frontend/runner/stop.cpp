#include "frontend/runner/stop.h"

#include <atomic>

namespace frontend {

namespace {

// Lock-free atomics: safe in a signal handler, and ordered between threads.
std::atomic<int> reasonGiven{0};
std::atomic<void (*)()> emergency{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<void (*)()>::is_always_lock_free);

}  // namespace

void requestStop(int reason) {
    int none = 0;
    reasonGiven.compare_exchange_strong(none, reason);
}

int stopRequested() { return reasonGiven.load(); }

void setEmergencyAction(void (*action)()) { emergency.store(action); }

void runEmergencyAction() {
    if (void (*action)() = emergency.load()) action();
}

}  // namespace frontend
