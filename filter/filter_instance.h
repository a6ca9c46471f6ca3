// The settings of one filter instance.
//
// Plain values only: the instance owns and points to nothing, so copying its
// fields is a complete copy. No field has an enforced range; the effect index
// may hold any 32-bit value and the divisor any double, zero included.
#pragma once

#include <cstdint>

namespace qor::filter {

struct FilterInstance {
    // The user's own kernel, row-major: coefficient 3r+c weights window line r,
    // window column c.
    double coefficients[9];
    // The user's kernel sums are divided by it (presets bring their own).
    double divisor;
    // Which row of the effect table applies; see effect_table.h.
    int32_t effect;
};

// What a new instance holds: nine zero coefficients, divisor 9, effect 0.
constexpr FilterInstance kDefaultInstance = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 9.0, 0};

}  // namespace qor::filter
