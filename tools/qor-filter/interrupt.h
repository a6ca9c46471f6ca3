// Ctrl-C, SIGTERM (timeout, kill, a scheduler ending a job) and SIGHUP (the
// terminal gone): each signal only raises a flag; the tool's own threads
// look at it and stop taking new work, and the run ends as described at
// exitInterrupted().
#pragma once

#include <string>

namespace qor::tool {

// Installs the handler for SIGINT, SIGTERM and SIGHUP. Safe to call more
// than once.
void installInterruptHandler();
// True once one of those signals has arrived (or requestInterrupt was called).
bool interrupted();
// The first signal that arrived (SIGINT after requestInterrupt); 0 if none.
int interruptSignal();
// Raises the flag as SIGINT would; for tests and for internal stops.
void requestInterrupt();

// The end of an interrupted run: removes every temporary still open (see
// abandonAllTemporaries), says on stderr "interrupted by SIG...: " and
// `progress`, and exits with 128 + the signal's number, as the shell
// reports a process the signal ended (130, 143, 129).
[[noreturn]] void exitInterrupted(const std::string& progress);

}  // namespace qor::tool
