// libFuzzer target over the settings record's reader: any 128 bytes a scene
// may hold. The input's first 128 bytes are the record (a shorter input is
// padded with zero bytes, as a short read is).
//
// Checked on every input, beyond not crashing:
// - the fields stored form a prefix in record order, and those after it keep
//   whatever the instance held;
// - a stored field does not depend on what the instance held before;
// - no NaN is ever loaded;
// - a record saved from the loaded instance whose text fits loads all eleven
//   fields, and saving what that gives writes the same record again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/filter_instance.h"
#include "persist/settings_record.h"

namespace {

using qor::filter::FilterInstance;
using qor::persist::kRecordFields;
using qor::persist::kRecordSize;
using qor::persist::RecordBytes;

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "settings record property broken: %s\n", what);
    std::abort();
}

// Field `index` in record order as its bit pattern.
uint64_t fieldBits(const FilterInstance& f, int index) {
    uint64_t bits = 0;
    if (index == 1) return uint64_t(uint32_t(f.effect));
    const double value = index == 0 ? f.divisor : f.coefficients[index - 2];
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool anyNan(const FilterInstance& f) {
    if (f.divisor != f.divisor) return true;
    for (double c : f.coefficients)
        if (c != c) return true;
    return false;
}

FilterInstance startingInstance(double base, int32_t effect) {
    FilterInstance f{};
    f.divisor = base;
    f.effect = effect;
    for (int i = 0; i < 9; ++i) f.coefficients[i] = base + i;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordBytes record = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);

    const FilterInstance startA = startingInstance(-31.5, 123456), startB = startingInstance(8191.25, -98765);
    FilterInstance a = startA, b = startB;
    const int storedA = qor::persist::readRecord(a, record);
    const int storedB = qor::persist::readRecord(b, record);
    check(storedA == storedB, "the fields stored depend on the instance");
    check(storedA >= 0 && storedA <= kRecordFields, "stored count out of range");
    for (int i = 0; i < kRecordFields; ++i) {
        if (i < storedA) {
            check(fieldBits(a, i) == fieldBits(b, i), "a stored field depends on the instance");
        } else {
            check(fieldBits(a, i) == fieldBits(startA, i), "a field after the stop changed");
            check(fieldBits(b, i) == fieldBits(startB, i), "a field after the stop changed");
        }
    }
    check(!anyNan(a), "a NaN was loaded");

    RecordBytes saved;
    qor::persist::writeRecord(a, saved);
    if (saved[kRecordSize - 1] == 0) {
        FilterInstance reloaded = startB;
        check(qor::persist::readRecord(reloaded, saved) == kRecordFields, "a saved record that fits lost a field");
        RecordBytes savedAgain;
        qor::persist::writeRecord(reloaded, savedAgain);
        check(std::memcmp(saved, savedAgain, sizeof saved) == 0, "saving a loaded record changed it");
    }
    return 0;
}
