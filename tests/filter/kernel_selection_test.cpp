#include "filter/kernel_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "filter/effect_table.h"
#include "tests/support/frames.h"

namespace qor::filter {
namespace {

void expectKernel(const KernelChoice& choice, const double (&weights)[9], double divisor) {
    ASSERT_FALSE(choice.median);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(choice.kernel.coefficient[i / 3][i % 3], weights[i]);
    }
    if (std::isnan(divisor))
        EXPECT_TRUE(std::isnan(choice.kernel.divisor));
    else
        EXPECT_EQ(std::memcmp(&choice.kernel.divisor, &divisor, sizeof divisor), 0);
}

TEST(KernelSelection, UserKernelTakesCoefficientsAndDivisorUnchanged) {
    for (double divisor : {3.0, 0.0, -0.0, 1e-310, -7.25}) {
        SCOPED_TRACE(divisor);
        const FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, divisor);
        expectKernel(selectKernel(instance), instance.coefficients, divisor);
    }
}

TEST(KernelSelection, PresetsBringTheirOwnKernelAndDivisor) {
    const double allEdges[9] = {0, 4, 0, 4, -16, 4, 0, 4, 0};
    const double sharpen[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    const double emboss[9] = {2, 0, 0, 0, 1, 0, 0, 0, -2};
    const double horEdges[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
    const double verEdges[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
    const double soften[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    const double lighten[9] = {0, 0, 0, 0, 2, 0, 0, 0, 0};
    const double darken[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    struct Case {
        int32_t effect;
        const double (&kernel)[9];
        double divisor;
    };
    const Case cases[] = {
        {1, soften, 5},     {2, sharpen, 1},  {3, emboss, 1},   {4, horEdges, 4},
        {5, verEdges, 4},   {6, lighten, 1},  {7, darken, 2},   {8, allEdges, 1},
        {-1, allEdges, 1},  {10, allEdges, 1}, {1000, allEdges, 1}, {INT_MIN, allEdges, 1},
        {INT_MAX, allEdges, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // The instance's own kernel and divisor must not leak into a preset.
        FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
        instance.effect = c.effect;
        const FilterInstance before = instance;
        expectKernel(selectKernel(instance), c.kernel, c.divisor);
        EXPECT_TRUE(testing::sameFields(instance, before));
    }
}

TEST(KernelSelection, OnlyNineSelectsTheMedian) {
    EXPECT_TRUE(selectKernel(testing::instanceWithEffect(9)).median);
    for (int32_t effect : {0, 1, 8, 10, -9, 19, 109})
        EXPECT_FALSE(selectKernel(testing::instanceWithEffect(effect)).median) << effect;
}

TEST(KernelSelection, BackToTheUserKernelAfterAPreset) {
    FilterInstance instance = testing::userKernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
    instance.effect = 2;
    expectKernel(selectKernel(instance), kEffectPresets[2].kernel, 1);
    instance.effect = 0;
    expectKernel(selectKernel(instance), instance.coefficients, 3);
}

TEST(EffectTable, LabelsAreQuotedExactly) {
    const char* expected[] = {"(Use Matrix)", " Soften ",  " Sharpen ",   " Emboss ", " Hor.Edges ",
                              " Ver.Edges ",  " Lighten ", " Darken ", " All Edges ", " Median "};
    for (int i = 0; i < kEffectCount; ++i) EXPECT_STREQ(kEffectLabels[i], expected[i]) << i;
}

}  // namespace
}  // namespace qor::filter
