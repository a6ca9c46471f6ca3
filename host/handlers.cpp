// Thin entry points: each checks what the host handed it, calls the C++
// inside and returns the code. A null record from the host is never
// followed: the operation does nothing and returns its usual code. Nothing below throws (the module is built
// without exceptions), and none of them keeps state between calls. The four
// that compute (load, save, process and the panel) run in the module's own
// floating-point environment, whatever the host's thread is set to.
#include "host/handlers.h"

#include <new>

#include "filter/filter_instance.h"
#include "filter/process.h"
#include "host/float_environment.h"
#include "panel/options_panel.h"
#include "persist/settings_record.h"

namespace qor::host {

namespace {

using filter::FilterInstance;

const FilterInstance& instanceAt(const void* p) { return *static_cast<const FilterInstance*>(p); }
FilterInstance& instanceAt(void* p) { return *static_cast<FilterInstance*>(p); }

constexpr char kDescription[] = "Qor Image Processor";

// The eight operations, slot by slot, as the filter activation hands them to
// the host.
constexpr HandlerTable kHandlers = {
    .create = createInstance,
    .destroy = destroyInstance,
    .copy = copyInstance,
    .load = loadInstance,
    .save = saveInstance,
    .process = processFrame,
    .flags = instanceFlags,
    .description = filterDescription,
};

}  // namespace

extern "C" {

int32_t moduleStartup() noexcept { return kModuleStartupResult; }

void moduleShutdown() noexcept {}

int32_t activateFilter(int32_t version, GlobalLookup, void* local) noexcept {
    if (version != 2) return kActivateBadVersion;
    // A host that hands no record gets no slots, rather than a write to null.
    if (!local) return kActivateBadVersion;
    *static_cast<HandlerTable*>(local) = kHandlers;
    return kActivateOk;
}

int32_t activateInterface(int32_t version, GlobalLookup lookup, void* local) noexcept {
    const FloatEnvironment environment;
    if (!local) return kActivateOk;  // no instance: nothing to edit
    return panel::activateInterface(version, lookup, instanceAt(local));
}

void* createInstance() noexcept {
    return new (std::nothrow) FilterInstance(filter::kDefaultInstance);
}

void destroyInstance(void* instance) noexcept { delete static_cast<FilterInstance*>(instance); }

int32_t copyInstance(const void* from, void* to) noexcept {
    // A copy onto itself is a copy of equal values; the record holds no
    // pointers, so assignment is the whole copy.
    if (from && to) instanceAt(to) = instanceAt(from);
    return 0;
}

int32_t loadInstance(void* instance, const HostLoadState* state) noexcept {
    const FloatEnvironment environment;
    if (instance && state) persist::loadSettings(instanceAt(instance), *state);
    return 0;
}

int32_t saveInstance(const void* instance, const HostSaveState* state) noexcept {
    const FloatEnvironment environment;
    if (instance && state) persist::saveSettings(instanceAt(instance), *state);
    return 0;
}

void processFrame(const void* instance, const FrameAccess* frame) noexcept {
    const FloatEnvironment environment;
    if (instance && frame) filter::process(instanceAt(instance), *frame);
}

int32_t instanceFlags() noexcept { return 0; }

const char* filterDescription() noexcept { return kDescription; }

}  // extern "C"

}  // namespace qor::host
