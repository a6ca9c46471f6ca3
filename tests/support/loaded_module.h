// The module file built beside the test program, loaded once per process as
// the host loads it, its activated filter server, and the fields of an
// instance it created.
#pragma once

#include "filter/filter_instance.h"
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

// The instance behind `handle`, which the test may read and write as the
// module's own record: the tests are built with the module's definition.
inline filter::FilterInstance& fieldsOf(const standin::FilterInstanceHandle& handle) {
    return *static_cast<filter::FilterInstance*>(handle.get());
}

}  // namespace qor::testing
