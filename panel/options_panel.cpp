// INTERIM: the options panel lands with its own change; until then the
// activation reports a missing service. Not for release.
#include "panel/options_panel.h"

namespace qor::panel {

int32_t activateInterface(int32_t, GlobalLookup, filter::FilterInstance&) { return kActivateNoService; }

}  // namespace qor::panel
