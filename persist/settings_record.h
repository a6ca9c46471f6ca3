// The settings record: an instance's eleven values as text in exactly 128
// bytes, as they travel with the host's scene.
//
// Layout: divisor, effect, coefficients 0..8, separated by single spaces,
// then zero bytes to the end. A text longer than 128 characters is cut after
// its 128th; the record then holds no zero byte.
#pragma once

#include "filter/filter_instance.h"
#include "host/host_records.h"

namespace qor::persist {

constexpr int32_t kRecordSize = 128;

// Writes the record through state.writeBytes, once, with all 128 bytes.
// Only reads the instance; cannot fail.
void saveSettings(const filter::FilterInstance& instance, const HostSaveState& state);

// Reads 128 bytes through state.readBytes, once, and loads the fields in
// record order, each stored the moment it is read: a record that breaks off
// changes the fields before the break and leaves the rest. Nothing loaded is
// range-checked.
void loadSettings(filter::FilterInstance& instance, const HostLoadState& state);

}  // namespace qor::persist
