// Filtering in bands gives the bytes of filtering the picture whole: for
// every effect, on heights around the band size and the frame's edges,
// with any number of threads. The small copies of the strip are means.
#include "tools/qor-filter/preview/banded_filter.h"

#include <gtest/gtest.h>

#include "standin/module_loader.h"
#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/lean_frame.h"
#include "tools/qor-filter/preview/preview_api.h"

namespace qor::tool::testing {
namespace {

TEST(BandedFilter, GivesTheBytesOfTheWholePictureForEveryEffectAndHeight) {
    // One session serves all combinations, so the loop sets every field it depends on again for
    // each effect.
    ModuleSession session(standin::moduleBesideExecutable());
    // One to three lines leave a 3x3 kernel little or nothing but edge lines. The values on both
    // sides of twice kLeastBandLines fall just short of and just past two bands of the least
    // height, and 301 gives room for many.
    const int32_t heights[] = {1, 2, 3, kLeastBandLines, 2 * kLeastBandLines - 1, 2 * kLeastBandLines + 1, 301};
    for (int32_t effect = 0; effect <= 10; ++effect) {
        session.fields().effect = effect;
        // The coefficients are asymmetric, so a flipped or transposed kernel would change the
        // result, and they mix signs and fractions, so the sums need rounding and clamping.
        const double kernel[9] = {1.5, -2, 0.25, 3, -7, 1, 0, 2, -1};
        for (int i = 0; i < 9; ++i) session.fields().coefficients[i] = kernel[i];
        session.fields().divisor = 0.7;
        for (const int32_t height : heights) {
            const Image source = randomToolImage(29, height, uint32_t(effect * 1000 + height), true);
            // filterInPlace overwrites the picture it is given, so it works on a copy and source
            // stays unfiltered for the banded runs.
            Image whole = source;
            filterInPlace(session.handlers(), session.settings().get(), whole, nullptr);
            for (const int threads : {1, 2, 3, 8}) {
                SCOPED_TRACE("effect " + std::to_string(effect) + ", height " + std::to_string(height) + ", " +
                             std::to_string(threads) + " threads");
                const Image banded = filterInBands(session, session.settings(), source, threads);
                EXPECT_TRUE(samePixels(banded, whole));
                // Alpha is compared with the source because filtering must leave it as it was.
                EXPECT_EQ(banded.alpha, source.alpha);
            }
        }
    }
}

TEST(ShrunkToFit, KeepsTheShapeAndTakesTheMeanOfEachCell) {
    Image image = blankImage(8, 4);
    // In the first channel the left half holds 0, 10, 20 and 30 from top to bottom, and the right
    // half is 200 throughout.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) image.at(x, y)[0] = uint8_t(x < 4 ? 10 * y : 200);
    // The width decides the scale: 8 into 2 is a factor of 4, so the height becomes 4 / 4 = 1 and
    // each result pixel covers a cell of 4x4.
    const Image small = shrunkToFit(image, 2, 2);
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 1);
    EXPECT_EQ(small.at(0, 0)[0], 15);  // (0 + 10 + 20 + 30) / 4
    EXPECT_EQ(small.at(1, 0)[0], 200);
    // A picture that already fits is returned at its own size, not enlarged.
    const Image same = shrunkToFit(image, 100, 100);
    EXPECT_TRUE(samePixels(same, image));
    // Scaling 1000 to 160 would leave 0.16 of a line, so the height is held at 1.
    EXPECT_EQ(shrunkToFit(blankImage(1000, 1), 160, 120).height, 1);
}

TEST(RgbaBytes, AddsOpaqueAlphaTheSameOnAnyNumberOfThreads) {
    const Image image = randomToolImage(1500, 1001, 11, true);
    const std::string one = rgbaBytes(image, 1);
    ASSERT_EQ(one.size(), 4u * 1500 * 1001);
    // Samples the first pixel, one in the middle and the last. Pixel i starts at byte 3 * i in the
    // image and at 4 * i in the result.
    for (const size_t i : {size_t(0), size_t(777777), size_t(1500 * 1001 - 1)}) {
        EXPECT_EQ(uint8_t(one[4 * i]), image.rgb[3 * i]);
        EXPECT_EQ(uint8_t(one[4 * i + 2]), image.rgb[3 * i + 2]);
        // The source has an alpha channel of its own, and the result is opaque all the same.
        EXPECT_EQ(uint8_t(one[4 * i + 3]), 255);
    }
    // 1001 lines do not divide evenly by 2, 5 or 8, so the shares differ in size and a gap or
    // overlap between threads would show.
    for (const int threads : {2, 5, 8}) EXPECT_EQ(rgbaBytes(image, threads), one) << threads;
}

}  // namespace
}  // namespace qor::tool::testing
