// INTERIM: the settings record lands with its own change; until then save
// and load do nothing. Not for release.
#include "persist/settings_record.h"

namespace qor::persist {

void saveSettings(const filter::FilterInstance&, const HostSaveState&) {}
void loadSettings(filter::FilterInstance&, const HostLoadState&) {}

}  // namespace qor::persist
