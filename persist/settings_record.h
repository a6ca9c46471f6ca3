// The settings record: an instance's eleven values as text in exactly 128
// bytes, as they travel with the host's scene.
//
// Layout: divisor, effect, coefficients 0..8, separated by single spaces,
// then zero bytes to the end. A text longer than 128 characters is cut after
// its 128th; the record then holds no zero byte. There is no tag, version or
// checksum: the numbers and the zero bytes are the whole record.
#pragma once

#include <cstdint>

#include "filter/filter_instance.h"
#include "interface/host_records.h"

namespace qor::persist {

constexpr int32_t kRecordSize = 128;

// The fields in record order: divisor, effect, coefficients 0 to 8.
constexpr int kRecordFields = 11;

using RecordBytes = uint8_t[kRecordSize];

// Writes the record through state.writeBytes, once, with all 128 bytes.
// Only reads the instance; cannot fail.
void saveSettings(const filter::FilterInstance& instance, const HostSaveState& state);

// Reads 128 bytes through state.readBytes, once, and loads the fields in
// record order, each stored the moment it is read: a record that breaks off
// changes the fields before the break and leaves the rest. Nothing loaded is
// range-checked. The buffer is cleared first, so a host that delivers fewer
// than 128 bytes gives a record padded with zero bytes.
void loadSettings(filter::FilterInstance& instance, const HostLoadState& state);

// The record of `instance`: every byte of `record` is written, the text from
// the first byte and zero bytes after it.
void writeRecord(const filter::FilterInstance& instance, RecordBytes& record) noexcept;

// Loads the fields of `record` into `instance` as loadSettings does. Returns
// how many fields, in record order, were stored: those from that index on are
// untouched (kRecordFields when every field was read).
int readRecord(filter::FilterInstance& instance, const RecordBytes& record) noexcept;

}  // namespace qor::persist
