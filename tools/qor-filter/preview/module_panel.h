// The module's own options panel, driven by a user who is not at this
// process's terminal: every call opens the panel once, through the module's
// "ImageFilterInterface" server with the stand-in's panel services, and the
// JSON panel user (standin/panel_json.h) answers it.
//
// Nothing here knows what the controls are: the module builds its panel, and
// on acceptance reads the values back by its own rules (a zero or NaN
// divisor stored as 1, say). So the page's controls, the preview's settings
// and the accepted settings all come from the module itself.
#pragma once

#include <nlohmann/json.hpp>

#include "standin/filter_server.h"
#include "standin/module_loader.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

// Values that do not fit the module's panel (the wrong count, a word where
// a number goes): the user's mistake, not the module's.
class PanelValuesError : public ToolError {
public:
    using ToolError::ToolError;
};

class ModulePanel {
public:
    // Throws ToolError when the module has no interface server.
    explicit ModulePanel(const standin::LoadedModule& module);

    // The panel as the module builds it on `instance` (standin/panel_json.h
    // describes the form). The panel is dropped: the instance keeps its
    // settings. Throws ToolError when the module does not open its panel.
    nlohmann::json describe(const standin::FilterInstanceHandle& instance) const;

    // Opens the panel on the instance `instance` holds, puts `values` into
    // its controls and accepts the panel (the module stores what the controls hold, by its
    // read-back rules) or drops it (the module leaves the instance alone).
    // Throws PanelValuesError when the values do not fit the panel (nothing
    // is then stored), ToolError when the module does not open its panel.
    void answer(const standin::FilterInstanceHandle& instance, const nlohmann::json& values, bool accept) const;

private:
    ActivateFunction activate_;
};

}  // namespace qor::tool
