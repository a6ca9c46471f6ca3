// The module header: the one record the host reads from the library, and the
// server table it leads to. All of it is constant.
#include "host/export.h"
#include "host/handlers.h"

namespace qor::host {

const ServerEntry kServerTable[3] = {
    {"ImageFilterHandler", "Qor_ImageProc", activateFilter},
    {"ImageFilterInterface", "Qor_ImageProc", activateInterface},
    {nullptr, nullptr, nullptr},
};

}  // namespace qor::host

extern "C" QOR_EXPORT const qor::ModuleHeader _mod_descrip;

extern "C" const qor::ModuleHeader _mod_descrip = {
    .magic = qor::kModuleMagic,
    .version = 2,
    .hostInterface = 0x300,
    .startup = qor::host::moduleStartup,
    .shutdown = qor::host::moduleShutdown,
    .servers = qor::host::kServerTable,
};
