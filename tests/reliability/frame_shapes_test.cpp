// Frame shapes that a fuzzer reaches slowly, through the loaded module:
// lines and columns beyond the 16-bit range, and empty and negative sizes.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "tests/support/loaded_module.h"
#include "tests/support/frames.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;
using standin::FrameCall;

TEST(FrameShapes, SeventyThousandColumnsOrLinesAreProcessedWhole) {
    standin::FilterInstanceHandle instance = filterServer().create();
    for (auto [w, h] : {std::pair{70000, 3}, {3, 70000}}) {
        for (int32_t effect : {0, 9}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << ", effect " << effect);
            fieldsOf(instance) = userKernel({1, 2, 1, 0, -3, 0, 1, -2, 1}, 0.75);
            fieldsOf(instance).effect = effect;
            const RgbImage source = randomImage(w, h, uint32_t(w + effect));
            FrameHost frame(source, {.monitor = true});
            instance.process(frame);
            ASSERT_TRUE(frame.violations().empty()) << frame.violations().front();
            EXPECT_TRUE(frame.everyPixelOnceInOrder());
            // The module gives the engine's bytes out to the very last pixel.
            EXPECT_EQ(frame.output(), filtered(source, fieldsOf(instance)));
        }
    }
}

TEST(FrameShapes, EmptyAndNegativeSizesWriteNothingAndKeepTheCallOrder) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    standin::FilterInstanceHandle instance = filterServer().create();
    fieldsOf(instance).effect = 9;
    for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {5, 0}, {-1, 4}, {4, -1}, {-3, -3}, {kMin, 2}, {2, kMin},
                        {kMin, kMin}}) {
        for (bool monitor : {false, true}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << (monitor ? " with" : " without")
                                              << " a monitor");
            const RgbImage source = h > 0 ? RgbImage(0, h) : RgbImage();
            FrameHost frame(source, {.record = true, .monitor = monitor, .overrideSize = true,
                                     .width = w, .height = h});
            instance.process(frame);
            EXPECT_TRUE(frame.violations().empty());
            EXPECT_EQ(frame.pixelsWritten(), 0);
            // Every line still makes its nine fetches (lines inside the frame,
            // red, green, blue); the monitor sees begin, an advance after lines
            // 0, 10, 20, ..., and finish.
            std::vector<FrameCall> expected, progress;
            if (monitor) expected.push_back(FrameCall::begin(h));
            int32_t fetches = 0;
            for (int32_t y = 0; y < h; ++y)
                if (monitor && y % 10 == 0) expected.push_back(FrameCall::advance(10));
            if (monitor) expected.push_back(FrameCall::finish());
            for (const FrameCall& call : frame.calls()) {
                if (call.kind != FrameCall::kFetch) {
                    progress.push_back(call);
                } else {
                    EXPECT_EQ(call.channel, kRedChannel + fetches % 3);
                    ++fetches;
                }
            }
            EXPECT_EQ(progress, expected);
            EXPECT_EQ(fetches, h > 0 ? 9 * h : 0);
        }
    }
}

}  // namespace
}  // namespace qor::testing
