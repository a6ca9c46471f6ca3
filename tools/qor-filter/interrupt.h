// Ctrl-C: the signal only raises a flag; the tool's own threads look at it
// and stop taking new work.
#pragma once

namespace qor::tool {

// Installs the SIGINT handler. Safe to call more than once.
void installInterruptHandler();
// True once SIGINT has arrived (or requestInterrupt was called).
bool interrupted();
// Raises the flag as the signal would; for tests and for internal stops.
void requestInterrupt();

}  // namespace qor::tool
