// The module's entry points as the host calls them: the server activations
// and the eight instance operations. All are plain C functions with the
// platform's default calling convention, and none lets an exception out.
#pragma once

#include "interface/host_records.h"

namespace qor::host {

extern "C" {

int32_t moduleStartup() noexcept;
void moduleShutdown() noexcept;

// "ImageFilterHandler": version 2 only; fills the eight HandlerTable slots
// and no other word of the record; never calls the lookup.
int32_t activateFilter(int32_t version, GlobalLookup lookup, void* local) noexcept;

// "ImageFilterInterface": the options panel on the instance in `local`.
int32_t activateInterface(int32_t version, GlobalLookup lookup, void* local) noexcept;

void* createInstance() noexcept;
void destroyInstance(void* instance) noexcept;
int32_t copyInstance(const void* from, void* to) noexcept;
int32_t loadInstance(void* instance, const HostLoadState* state) noexcept;
int32_t saveInstance(const void* instance, const HostSaveState* state) noexcept;
void processFrame(const void* instance, const FrameAccess* frame) noexcept;
int32_t instanceFlags() noexcept;
const char* filterDescription() noexcept;

}  // extern "C"

// The server table as the host sees it: two entries and a terminator.
extern const ServerEntry kServerTable[3];

}  // namespace qor::host
