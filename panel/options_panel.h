// The options panel: the "ImageFilterInterface" activation that lets the user
// edit one instance through the host's panel services.
#pragma once

#include "filter/filter_instance.h"
#include "interface/host_records.h"

namespace qor::panel {

// Looks up "Info Messages" and then "LWPanelServices" through `lookup`,
// builds the panel "Qor Image Processor" (effect popup, three kernel rows,
// divisor), shows it modally and writes all eleven fields back into
// `instance` only when the user accepts; a zero, negative-zero or NaN divisor
// is then stored as 1.0. The version is not looked at.
//
// Returns 0 once the panel has been shown, accepted or not. Returns 2, with
// the instance untouched, when `lookup` is null or "Info Messages" is missing
// (nothing is shown), when "LWPanelServices" is missing (the user is told to
// add lwpanels.p), or when the panel services give no panel or no control
// (the user is told the panel could not be built; a created panel is still
// destroyed). When an accepted panel cannot be read back, the user is told,
// the instance stays as it was, and the result is 0.
int32_t activateInterface(int32_t version, GlobalLookup lookup, filter::FilterInstance& instance) noexcept;

}  // namespace qor::panel
