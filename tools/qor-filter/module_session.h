// The module as the tool drives it: loaded from its file through the
// stand-in host, its filter server activated, and one instance that holds
// the settings in force. Every frame is filtered by an instance copied from
// that one with the module's own `copy`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "filter/filter_instance.h"
#include "standin/filter_server.h"
#include "standin/module_loader.h"

namespace qor::tool {

class ModuleSession {
public:
    // Loads the module file at `path`. Throws ToolError naming the file and
    // the reason when it is missing, not a module, or refuses activation.
    explicit ModuleSession(const std::string& path);

    const standin::LoadedModule& module() const { return module_; }
    const HandlerTable& handlers() const { return server_.handlers(); }

    // The instance holding the settings in force, as the module created it.
    const standin::FilterInstanceHandle& settings() const { return settings_; }
    // Its fields, in the layout the module gives every instance: the tool
    // writes command-line values here exactly, with no rounding.
    filter::FilterInstance& fields();
    const filter::FilterInstance& fields() const;

    // A new instance holding a copy of the settings in force (module `copy`).
    standin::FilterInstanceHandle copyOfSettings() const;

    // The module's own load of a 128-byte settings record into the settings.
    void loadRecord(std::span<const uint8_t> record);
    // The module's own save of the settings in force.
    standin::SettingsBytes saveRecord() const;

private:
    standin::LoadedModule module_;
    standin::FilterServer server_;
    standin::FilterInstanceHandle settings_;
};

}  // namespace qor::tool
