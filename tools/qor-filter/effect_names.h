// The tool's own copy of the ten effects, for naming them on the command line
// and describing them in --list and `check`. It mirrors the module's effect
// table (the tool links nothing of the module); a test checks every row
// against what the loaded module actually does.
#pragma once

#include <cstdint>
#include <string>

namespace qor::tool {

constexpr int32_t kEffectCount = 10;
constexpr int32_t kMatrixEffect = 0;
constexpr int32_t kAllEdgesEffect = 8;
constexpr int32_t kMedianEffect = 9;

struct EffectInfo {
    const char* label;   // the popup label, spaces included, as the module shows it
    const char* name;    // the command-line name: the label without spaces, lower case
    double kernel[9];    // row-major; unused for the matrix and the median
    double divisor;
};

// The ten effects by index.
extern const EffectInfo kEffects[kEffectCount];

// The effect that index `effect` selects in the module: itself for 0..9, All
// Edges for every other value.
const EffectInfo& effectSelectedBy(int32_t effect);

// The label without its surrounding spaces ("Soften", "(Use Matrix)").
std::string trimmedLabel(int32_t effect);

// An effect from the command line: a name matched without case against the
// labels without their spaces ("hor.edges", "(usematrix)"), "matrix" for the
// user's kernel, or an index 0..9. Throws UsageError for anything else.
int32_t parseEffect(const std::string& text);

}  // namespace qor::tool
