// The table rows are the module's effect table as the tool knows it; the
// tests hold them against the loaded module.
#include "tools/qor-filter/effect_names.h"

#include <algorithm>
#include <cctype>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

// Holds the effect table and the lookups that turn typed text into an index and an index into a
// row or label. A row's position is its effect index, so rows 0, 8 and 9 must stay in step with
// the named constants.
const EffectInfo kEffects[kEffectCount] = {
    {"(Use Matrix)", "(usematrix)", {}, 0},
    {" Soften ", "soften", {0, 1, 0, 1, 1, 1, 0, 1, 0}, 5},
    {" Sharpen ", "sharpen", {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
    {" Emboss ", "emboss", {2, 0, 0, 0, 1, 0, 0, 0, -2}, 1},
    {" Hor.Edges ", "hor.edges", {1, 2, 1, 0, 0, 0, -1, -2, -1}, 4},
    {" Ver.Edges ", "ver.edges", {1, 0, -1, 2, 0, -2, 1, 0, -1}, 4},
    {" Lighten ", "lighten", {0, 0, 0, 0, 2, 0, 0, 0, 0}, 1},
    {" Darken ", "darken", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 2},
    {" All Edges ", "alledges", {0, 4, 0, 4, -16, 4, 0, 4, 0}, 1},
    {" Median ", "median", {}, 0},
};

const EffectInfo& effectSelectedBy(int32_t effect) {
    return effect >= 0 && effect < kEffectCount ? kEffects[effect] : kEffects[kAllEdgesEffect];
}

std::string trimmedLabel(int32_t effect) {
    std::string label = effectSelectedBy(effect).label;
    label.erase(0, label.find_first_not_of(' '));
    label.erase(label.find_last_not_of(' ') + 1);
    return label;
}

int32_t parseEffect(const std::string& text) {
    std::string key;
    // Spaces go wherever they stand, so "Hor. Edges" matches "hor.edges". The unsigned char keeps
    // tolower defined for bytes above 127.
    for (unsigned char c : text)
        if (c != ' ') key += char(std::tolower(c));
    if (key == "matrix") return kMatrixEffect;
    for (int32_t i = 0; i < kEffectCount; ++i)
        if (key == kEffects[i].name) return i;
    // Just one digit counts as an index; "10" falls through to the error.
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key[0] - '0';
    std::string names = "matrix";
    // Starts at 1 because row 0 is already listed as "matrix".
    for (int32_t i = 1; i < kEffectCount; ++i) names += std::string(", ") + kEffects[i].name;
    throw UsageError("--effect " + text + ": unknown effect (one of " + names + ", or 0 to 9)");
}

}  // namespace qor::tool
