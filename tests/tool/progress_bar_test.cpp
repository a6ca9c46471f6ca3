// The progress bar's text, and its share of a frame when the module's steps
// of ten lines overshoot the frame's height.
#include <gtest/gtest.h>

#include "tools/qor-filter/progress_bar.h"

namespace qor::tool {
namespace {

TEST(ProgressBar, LineShowsShareFramesAndTimeLeft) {
    EXPECT_EQ(formatProgress(0.0, 0, 40, 0.0), "[..............................]   0%  0/40 frames");
    EXPECT_EQ(formatProgress(0.5, 20, 40, 30.0), "[###############...............]  50%  20/40 frames  0:30 left");
    EXPECT_EQ(formatProgress(0.25, 1, 4, 1200.0), "[#######.......................]  25%  1/4 frames  1:00:00 left");
    EXPECT_EQ(formatProgress(1.5, 4, 4, 9.0), "[##############################] 100%  4/4 frames");
    EXPECT_EQ(formatSummary(40, 4.0), "40 frames in 4.00 s, 10.0 frames/s");
    EXPECT_EQ(formatSummary(1, 0.5), "1 frame in 0.50 s, 2.0 frames/s");
}

TEST(ProgressBar, AFramesShareNeverExceedsTheFrame) {
    // A frame of 25 lines: the module advances by 10 after lines 0, 10 and 20,
    // 30 in all. The bar must see one whole frame, not 1.2 of one.
    ProgressBar bar(2, false);
    ProgressBar::FrameProgress frame(bar);
    ProgressMonitor* m = frame.record();
    m->begin(m->context, 25);
    m->advance(m->context, 10);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.5 * 10 / 25);
    m->advance(m->context, 10);
    m->advance(m->context, 10);
    EXPECT_EQ(bar.fraction(), 0.5);
    m->finish(m->context);
    frame.done();
    EXPECT_EQ(bar.fraction(), 0.5);
    EXPECT_EQ(bar.framesDone(), 1);
    ProgressBar::FrameProgress second(bar);
    second.done();  // a frame that failed before the module saw it
    EXPECT_EQ(bar.fraction(), 1.0);
    EXPECT_EQ(bar.framesDone(), 2);
}

}  // namespace
}  // namespace qor::tool
