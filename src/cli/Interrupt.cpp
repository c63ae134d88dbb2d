#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace quenzel::cli {

namespace {

// Lock-free, so safe in a signal handler, and read by the batch's threads.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int) {
    gInterrupted.store(true);
}

void SetFlagOn(std::initializer_list<int> signals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking prompt read returns EINTR
    for (const int signal : signals) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void InstallInterruptHandlers() {
    SetFlagOn({SIGINT, SIGTERM, SIGPIPE});
}

void AlsoStopOnHangUp() {
    SetFlagOn({SIGHUP, SIGQUIT});
}

bool Interrupted() {
    return gInterrupted.load();
}

}  // namespace quenzel::cli
