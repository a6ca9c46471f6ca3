/*
 * Drives a filter module the way a host would: activation fills a table of handler functions, and
 * later operations on an instance go through that table. Creating an instance yields a handle,
 * which passes the instance pointer back to the module with small records holding a context
 * pointer and a callback. Settings bytes travel through those callbacks during save and load,
 * while pixels travel through a frame host that supplies the access record for each run.
 */
#include "standin/filter_server.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qor::standin {

namespace {

struct SaveSink {
    SettingsBytes bytes{};
    int32_t length = -1;
};

void writeBytes(void* context, const void* buffer, int32_t length) {
    auto* sink = static_cast<SaveSink*>(context);
    sink->length = length;
    // The clamp keeps the copy within 0 to 128 bytes: a length of -5 copies nothing and 300 copies
    // 128. Bytes not written stay zero from the sink's initializer.
    std::memcpy(sink->bytes.data(), buffer, size_t(std::clamp<int32_t>(length, 0, 128)));
}

struct LoadSource {
    std::span<const uint8_t> bytes;
};

void readBytes(void* context, void* buffer, int32_t length) {
    auto* source = static_cast<LoadSource*>(context);
    // A negative length must become 0 before the cast, or it would turn into a huge size. A
    // 40-byte source asked for 128 bytes delivers 40 and leaves the rest of the buffer untouched.
    const size_t n = std::min(source->bytes.size(), size_t(length > 0 ? length : 0));
    std::memcpy(buffer, source->bytes.data(), n);
}

// The first slot of `table` that holds no function, by its name, or null.
const char* firstNullSlot(const HandlerTable& table) {
    // A slot added to the table needs a row here too, or its null goes unnoticed.
    const struct {
        const char* name;
        bool filled;
    } slots[] = {
        {"create", table.create != nullptr},
        {"destroy", table.destroy != nullptr},
        {"copy", table.copy != nullptr},
        {"load", table.load != nullptr},
        {"save", table.save != nullptr},
        {"process", table.process != nullptr},
        {"flags", table.flags != nullptr},
        {"description", table.description != nullptr},
    };
    for (const auto& slot : slots)
        if (!slot.filled) return slot.name;
    return nullptr;
}

}  // namespace

FilterServer::FilterServer(const LoadedModule& module, GlobalLookup lookup) {
    ActivateFunction activate = module.requireServer(kFilterClass, kServerName);
    const int32_t result = activate(2, lookup, &table_);
    // Tested before the slots, so a refusal that leaves the table null is reported as a refusal.
    if (result != kActivateOk)
        throw ModuleError(LoadFailure::kActivationRefused,
                          module.path() + ": the filter server refused activation (result " +
                              std::to_string(result) + ")");
    // The table starts all null: a slot the module did not fill would crash
    // the first call through it, so it is refused here, by name.
    if (const char* slot = firstNullSlot(table_))
        throw ModuleError(LoadFailure::kNullHandler,
                          module.path() + ": the filter server left the handler slot " + slot + " null");
}

FilterInstanceHandle FilterServer::create() const {
    void* instance = table_.create();
    if (!instance) throw std::bad_alloc();
    return FilterInstanceHandle(table_, instance);
}

SettingsBytes FilterInstanceHandle::save() const {
    SaveSink sink;
    HostSaveState state{nullptr, &sink, writeBytes};
    table_->save(instance_, &state);
    return sink.bytes;
}

void FilterInstanceHandle::load(std::span<const uint8_t> record) {
    LoadSource source{record};
    // Source and state live on this stack frame, so they are valid only until the load handler
    // returns.
    HostLoadState state{nullptr, &source, readBytes};
    table_->load(instance_, &state);
}

void FilterInstanceHandle::process(FrameHost& frame) const {
    frame.run([&](const FrameAccess& access) { table_->process(instance_, &access); });
}

RgbImage FilterInstanceHandle::process(const RgbImage& source) const {
    FrameHost frame(source);
    // Must come before the output is taken, since this call runs the filter on the frame.
    process(frame);
    return frame.output();
}

}  // namespace qor::standin
