#include "filter/effect_table.h"

namespace qor::filter {

// Each kernel reads row by row: window line 0 (y-1), line 1 (y), line 2 (y+1);
// within a row, columns x-1, x, x+1.
const EffectPreset kEffectPresets[9] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},            // 0: the user's kernel, not a preset
    {{0, 1, 0, 1, 1, 1, 0, 1, 0}, 5},            // 1: Soften
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},    // 2: Sharpen
    {{2, 0, 0, 0, 1, 0, 0, 0, -2}, 1},           // 3: Emboss
    {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 4},         // 4: Hor.Edges
    {{1, 0, -1, 2, 0, -2, 1, 0, -1}, 4},         // 5: Ver.Edges
    {{0, 0, 0, 0, 2, 0, 0, 0, 0}, 1},            // 6: Lighten
    {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 2},            // 7: Darken
    {{0, 4, 0, 4, -16, 4, 0, 4, 0}, 1},          // 8: All Edges
};

}  // namespace qor::filter
