// Everything the tool asks of the module goes through the handler table the
// filter server filled; the instance layout is the host-visible record.
#include "tools/qor-filter/module_session.h"

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

// A bad module file arrives as the stand-in host's ModuleError, whose
// message already names the file; the tool reports it as its own error.
ModuleSession::ModuleSession(const std::string& path) try
    : module_(path), server_(module_), settings_(server_.create()) {
} catch (const standin::ModuleError& e) {
    throw ToolError(e.what());
} catch (const std::bad_alloc&) {
    throw ToolError(path + ": the module could not create a filter instance");
}

filter::FilterInstance& ModuleSession::fields() { return *static_cast<filter::FilterInstance*>(settings_.get()); }

const filter::FilterInstance& ModuleSession::fields() const {
    return *static_cast<const filter::FilterInstance*>(settings_.get());
}

standin::FilterInstanceHandle ModuleSession::copyOfSettings() const {
    standin::FilterInstanceHandle copy = server_.create();
    copy.copyFrom(settings_);
    return copy;
}

void ModuleSession::loadRecord(std::span<const uint8_t> record) { settings_.load(record); }

standin::SettingsBytes ModuleSession::saveRecord() const { return settings_.save(); }

}  // namespace qor::tool
