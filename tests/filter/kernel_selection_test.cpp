// Kernel selection on the engine: the user's kernel passes through bit for
// bit, and only effect 9 is the median. What each preset does to a frame is
// checked through the module file (effect_presets_test.cpp).
#include "filter/kernel_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

TEST(KernelSelection, OnlyNineSelectsTheMedian) {
    EXPECT_TRUE(selectKernel(testing::instanceWithEffect(9)).median);
    for (int32_t effect : {0, 1, 8, 10, -9, 19, 109})
        EXPECT_FALSE(selectKernel(testing::instanceWithEffect(effect)).median) << effect;
}

}  // namespace
}  // namespace qor::filter
