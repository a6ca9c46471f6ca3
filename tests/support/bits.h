// The bits of a double and back: how the tests tell -0 from 0, one NaN from
// another, and build values no arithmetic would give.
#pragma once

#include <cstdint>
#include <cstring>

namespace qor::testing {

inline uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double doubleOf(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace qor::testing
