// The module files the benchmarks load, each opened once by the stand-in's
// loader as the host opens a module and kept open for the whole run: the
// module built beside qor_bench (qor_imageproc.p), a baseline build of it,
// and the floor module (qor_floor.p, floor_module.cpp).
//
// A file that does not load as a module stops the program with the loader's
// message: without it the figures would mean nothing.
#pragma once

#include <string>
#include <utility>

#include "filter/filter_instance.h"
#include "interface/host_records.h"
#include "standin/filter_server.h"

namespace qor::bench {

// The floor module file built beside the running program.
std::string floorModuleBesideExecutable();

// The activated filter server of the module file at `path`, loaded on the
// first call for that path.
const standin::FilterServer& loadedFilterServer(const std::string& path);

// A new instance of the module file at `path` holding `settings`, given to it
// through its settings record. The record carries six digits; every
// benchmark value has at most that many, and settings that do not come back
// exactly stop the program with a message naming `name`.
standin::FilterInstanceHandle instanceWith(const std::string& path, const filter::FilterInstance& settings,
                                           const char* name);

// The call a benchmark times: `instance`'s process slot on a frame, as the
// host makes it, the slot read once. The callable owns the instance.
inline auto processCall(standin::FilterInstanceHandle instance) {
    return [process = instance.handlers().process, instance = std::move(instance)](const FrameAccess& frame) {
        process(instance.get(), &frame);
    };
}

}  // namespace qor::bench
