// The floor module file, qor_floor.p: a module the stand-in's loader opens
// exactly as it opens qor_imageproc.p, whose filter server's `process` is the
// floor loop (interface_floor.h) and nothing else. The benchmarks' floor is
// measured through it, so that the floor's calls to the host cross the same
// distance in the address space as the module's own: from a loaded library
// to the program's callbacks.
//
// It registers its filter server under the module's class and server names,
// so standin::FilterServer takes it as it takes the module. Instances hold
// no settings; load and save read and write nothing. Built only with the
// benchmarks, with the module's compile flags, never installed.
#include "bench/interface_floor.h"
#include "host/export.h"
#include "interface/host_records.h"

namespace {

// Every instance is this one byte: the floor has nothing to keep.
char theInstance;

void* create() { return &theInstance; }
void destroy(void*) {}
int32_t copy(const void*, void*) { return 0; }
int32_t load(void*, const qor::HostLoadState*) { return 0; }
int32_t save(const void*, const qor::HostSaveState*) { return 0; }
void process(const void*, const qor::FrameAccess* frame) {
    if (frame) qor::bench::interfaceCallsOnly(*frame);
}
int32_t flags() { return 0; }
const char* description() { return "Interface floor"; }

int32_t activate(int32_t version, qor::GlobalLookup, void* local) {
    if (version != 2 || !local) return qor::kActivateBadVersion;
    *static_cast<qor::HandlerTable*>(local) = {
        .create = create,
        .destroy = destroy,
        .copy = copy,
        .load = load,
        .save = save,
        .process = process,
        .flags = flags,
        .description = description,
    };
    return qor::kActivateOk;
}

int32_t startup() { return qor::kModuleStartupResult; }
void shutdown() {}

const qor::ServerEntry servers[] = {
    {"ImageFilterHandler", "Qor_ImageProc", activate},
    {nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" QOR_EXPORT const qor::ModuleHeader _mod_descrip;
extern "C" const qor::ModuleHeader _mod_descrip = {
    .magic = qor::kModuleMagic,
    .version = 2,
    .hostInterface = 0x300,
    .startup = startup,
    .shutdown = shutdown,
    .servers = servers,
};
