// Helpers shared by the settings-record tests: records from texts, the text
// of a record, and an instance whose every field a record would change.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "filter/filter_instance.h"
#include "persist/settings_record.h"
#include "tests/support/bits.h"

namespace qor::testing {

using Record = std::array<uint8_t, persist::kRecordSize>;

// `text` from the first byte, zero bytes after it; a longer text is cut.
inline Record recordOf(const std::string& text) {
    Record record{};
    std::memcpy(record.data(), text.data(), std::min(text.size(), record.size()));
    return record;
}

// The bytes before the first zero byte (all 128 when there is none).
inline std::string textOf(const Record& record) {
    const auto end = std::find(record.begin(), record.end(), uint8_t(0));
    return std::string(record.begin(), end);
}

// What persist::writeRecord writes for `instance`.
inline Record savedRecord(const filter::FilterInstance& instance) {
    Record record;
    record.fill(0xEE);  // every byte must be written
    persist::writeRecord(instance, *reinterpret_cast<persist::RecordBytes*>(record.data()));
    return record;
}

// Loads `record` into `instance`; returns how many fields were stored.
inline int loadRecord(filter::FilterInstance& instance, const Record& record) {
    return persist::readRecord(instance, *reinterpret_cast<const persist::RecordBytes*>(record.data()));
}

// Values no test record holds, so a field left unchanged is told apart.
inline filter::FilterInstance sentinelInstance() {
    filter::FilterInstance s{};
    for (int i = 0; i < 9; ++i) s.coefficients[i] = 7000.25 + i;
    s.divisor = -7777.5;
    s.effect = 77777;
    return s;
}

}  // namespace qor::testing
