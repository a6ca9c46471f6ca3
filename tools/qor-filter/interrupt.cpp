// The handler does nothing but store to a lock-free atomic, the one thing a
// signal handler may do safely; everything else happens on the tool's threads.
#include "tools/qor-filter/interrupt.h"

#include <atomic>
#include <csignal>

namespace qor::tool {

namespace {

std::atomic<bool> flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onInterrupt(int) { flag.store(true); }

}  // namespace

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return flag.load(); }

void requestInterrupt() { flag.store(true); }

}  // namespace qor::tool
