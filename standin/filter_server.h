// The filter server of a loaded module, wrapped for C++: the activation that
// fills a HandlerTable, and instances owned by RAII handles.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "interface/host_records.h"
#include "standin/frame_host.h"
#include "standin/module_loader.h"
#include "standin/rgb_image.h"

namespace qor::standin {

using SettingsBytes = std::array<uint8_t, 128>;

class FilterInstanceHandle;

class FilterServer {
public:
    // Activates "ImageFilterHandler" of `module` with interface version 2 and
    // checks that every slot of the HandlerTable it got back was filled.
    // Throws ModuleError: kNoServer, kActivationRefused, or kNullHandler
    // naming the first slot the activation left null.
    explicit FilterServer(const LoadedModule& module, GlobalLookup lookup = nullptr);

    const HandlerTable& handlers() const { return table_; }
    // A new instance; throws std::bad_alloc when the module returns null.
    FilterInstanceHandle create() const;

private:
    HandlerTable table_{};
};

// Owns one instance of the module; destroyed through the module.
class FilterInstanceHandle {
public:
    FilterInstanceHandle(const HandlerTable& table, void* instance) : table_(&table), instance_(instance) {}
    ~FilterInstanceHandle() { reset(); }
    FilterInstanceHandle(FilterInstanceHandle&& o) noexcept
        : table_(o.table_), instance_(std::exchange(o.instance_, nullptr)) {}
    FilterInstanceHandle& operator=(FilterInstanceHandle&& o) noexcept {
        if (this != &o) {
            reset();
            table_ = o.table_;
            instance_ = std::exchange(o.instance_, nullptr);
        }
        return *this;
    }
    FilterInstanceHandle(const FilterInstanceHandle&) = delete;
    FilterInstanceHandle& operator=(const FilterInstanceHandle&) = delete;

    void* get() const { return instance_; }
    const HandlerTable& handlers() const { return *table_; }

    // The module's copy of every field of `from` into this instance.
    int32_t copyFrom(const FilterInstanceHandle& from) { return table_->copy(from.get(), instance_); }
    // The record the module's save writes (the last 128-byte write).
    SettingsBytes save() const;
    // Hands `record` to the module's load; a shorter span is a short read,
    // the rest of the module's buffer left as the module prepared it.
    void load(std::span<const uint8_t> record);
    // Filters `source` through the module's process; the result and the
    // recorded calls are in the returned host.
    void process(FrameHost& frame) const;
    RgbImage process(const RgbImage& source) const;

private:
    void reset() {
        if (instance_) table_->destroy(instance_);
        instance_ = nullptr;
    }
    const HandlerTable* table_;
    void* instance_;
};

}  // namespace qor::standin
