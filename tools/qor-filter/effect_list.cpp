// Cells are made first and padded after, so that no width is guessed: the
// weights of a kernel right-aligned to the widest weight of any kernel.
#include "tools/qor-filter/effect_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "tools/qor-filter/effect_names.h"

namespace qor::tool {

namespace {

// Turns the effect table into one string: the widest printed weight is found, every row is built
// as four cells, then the rows are joined at the measured column widths. Weights are measured and
// printed through the same formatting, so the two cannot disagree.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Text as wide as the column or wider comes back whole; the sizes are unsigned, so subtracting
// without the test would wrap.
std::string padded(const std::string& text, size_t width, bool right = false) {
    const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
}

std::string kernelCell(const EffectInfo& info, size_t weightWidth) {
    std::string out;
    for (int i = 0; i < 9; ++i)
        out += (i == 0 ? "" : i % 3 == 0 ? " / " : " ") + padded(number(info.kernel[i]), weightWidth, true);
    return out;
}

}  // namespace

std::string effectListing() {
    // The matrix and median rows show words instead of weights, so they are left out. The widest
    // weight is "-16", giving 3.
    size_t weightWidth = 1;
    for (int32_t e = 0; e < kEffectCount; ++e)
        if (e != kMatrixEffect && e != kMedianEffect)
            for (double w : kEffects[e].kernel) weightWidth = std::max(weightWidth, number(w).size());

    // The headings are an ordinary row, so they count towards the widths as well.
    std::vector<std::array<std::string, 4>> rows = {{"index", "name", "kernel (rows y-1 / y / y+1)", "divisor"}};
    for (int32_t e = 0; e < kEffectCount; ++e) {
        const EffectInfo& info = kEffects[e];
        if (e == kMatrixEffect)
            rows.push_back({std::to_string(e), "matrix", "the user's --matrix", "the user's --divisor"});
        else if (e == kMedianEffect)
            rows.push_back({std::to_string(e), info.name, "median of the column medians, by luminance", "-"});
        else
            rows.push_back({std::to_string(e), info.name, kernelCell(info, weightWidth), number(info.divisor)});
    }
    std::array<size_t, 4> widths{};
    for (const auto& row : rows)
        for (size_t c = 0; c < 4; ++c) widths[c] = std::max(widths[c], row[c].size());
    std::string out;
    for (const auto& row : rows) {
        // The last cell stays unpadded, which leaves no trailing spaces.
        std::string line = padded(row[0], widths[0], true) + "  " + padded(row[1], widths[1]) + "  " +
                           padded(row[2], widths[2]) + "  " + row[3];
        out += line + "\n";
    }
    return out;
}

}  // namespace qor::tool
