// The module file built beside the test program, loaded once per process as
// the host loads it, and its activated filter server.
#pragma once

#include "standin/filter_server.h"
#include "standin/module_loader.h"

namespace qor::testing {

inline const standin::LoadedModule& loadedModule() {
    static const standin::LoadedModule module(standin::moduleBesideExecutable());
    return module;
}

// Activated once; the server only holds the HandlerTable the module filled.
inline const standin::FilterServer& filterServer() {
    static const standin::FilterServer server(loadedModule());
    return server;
}

}  // namespace qor::testing
