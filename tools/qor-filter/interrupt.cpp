// The handler does nothing but store to a lock-free atomic, the one thing a
// signal handler may do safely; everything else happens on the tool's threads.
#include "tools/qor-filter/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "tools/qor-filter/output_file.h"

namespace qor::tool {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onInterrupt(int signal) {
    int none = 0;
    caught.compare_exchange_strong(none, signal);
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "SIGINT";
    }
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool interrupted() { return caught.load() != 0; }

int interruptSignal() { return caught.load(); }

void requestInterrupt() { onInterrupt(SIGINT); }

void exitInterrupted(const std::string& progress) {
    abandonAllTemporaries();
    const int signal = interruptSignal() ? interruptSignal() : SIGINT;
    std::fflush(stdout);
    std::fprintf(stderr, "\nqor-filter: interrupted by %s: %s\n", signalName(signal), progress.c_str());
    std::fflush(stderr);
    _exit(128 + signal);
}

}  // namespace qor::tool
