// The tool's own table of effects against the loaded module, and the names
// the command line takes.
#include <gtest/gtest.h>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool::testing {
namespace {

TEST(EffectNames, EveryPresetOfTheToolsTableIsWhatTheModuleApplies) {
    // Each preset given to the module as the user's own kernel must filter a
    // frame exactly as the module's preset of that index does.
    const Image source = randomToolImage(31, 17, 21);
    for (int32_t e = 1; e <= 8; ++e) {
        SCOPED_TRACE(kEffects[e].name);
        filter::FilterInstance asMatrix = filter::kDefaultInstance;
        std::copy(kEffects[e].kernel, kEffects[e].kernel + 9, asMatrix.coefficients);
        asMatrix.divisor = kEffects[e].divisor;
        EXPECT_TRUE(samePixels(moduleResult(source, asMatrix), moduleResult(source, withEffect(e))));
    }
    // And the indices it names All Edges for.
    for (int32_t e : {-1, 10, 1000})
        EXPECT_TRUE(samePixels(moduleResult(source, withEffect(e)), moduleResult(source, withEffect(8))));
    EXPECT_STREQ(effectSelectedBy(-1).label, " All Edges ");
    EXPECT_STREQ(effectSelectedBy(9).label, " Median ");
}

TEST(EffectNames, NamesMatchTheLabelsWithoutSpacesOrCase) {
    const std::pair<const char*, int32_t> cases[] = {
        {"matrix", 0},    {"(Use Matrix)", 0}, {"(usematrix)", 0}, {"MATRIX", 0},    {"soften", 1},
        {"Sharpen", 2},   {"emboss", 3},       {"Hor.Edges", 4},   {"hor.edges", 4}, {"ver.edges", 5},
        {"LIGHTEN", 6},   {"darken", 7},       {"All Edges", 8},   {"alledges", 8},  {"median", 9},
        {"0", 0},         {"9", 9},
    };
    for (const auto& [text, index] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseEffect(text), index);
    }
    for (const char* bad : {"", "blur", "hor edges x", "10", "-1", "hor-edges", "01"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseEffect(bad), UsageError);
    }
}

TEST(EffectNames, LabelsAreTheModulesWithTheirSpaces) {
    EXPECT_STREQ(kEffects[0].label, "(Use Matrix)");
    EXPECT_STREQ(kEffects[4].label, " Hor.Edges ");
    EXPECT_EQ(trimmedLabel(4), "Hor.Edges");
    EXPECT_EQ(trimmedLabel(0), "(Use Matrix)");
    EXPECT_EQ(trimmedLabel(77), "All Edges");
}

}  // namespace
}  // namespace qor::tool::testing
