// The options panel: the "ImageFilterInterface" activation that lets the user
// edit one instance through the host's panel services.
#pragma once

#include "filter/filter_instance.h"
#include "host/host_records.h"

namespace qor::panel {

// Builds the panel, shows it modally and writes the edited values back into
// `instance` only when the user accepts. The version is not looked at.
// Returns 0 once the panel has been shown (accepted or not), 2 when
// "Info Messages" or "LWPanelServices" is missing.
int32_t activateInterface(int32_t version, GlobalLookup lookup, filter::FilterInstance& instance);

}  // namespace qor::panel
