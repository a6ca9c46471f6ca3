// The progress bar's text at every width, its share of a frame when the
// module's steps of ten lines overshoot the frame's height, and the bar the
// built tool draws on a terminal (a pseudo-terminal here) of 40 columns,
// with and without cursor control.
#include <gtest/gtest.h>

#include "tests/tool/tool_harness.h"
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

TEST(ProgressBar, TheLineFitsEveryWidthShrinkingTheBarFirst) {
    EXPECT_EQ(formatProgress(0.5, 20, 40, 30.0, 60), "[#############..............]  50%  20/40 frames  0:30 left");
    EXPECT_EQ(formatProgress(0.5, 20, 40, 30.0, 40), "[#########.........]  50%  20/40 frames");
    EXPECT_EQ(formatProgress(0.5, 20, 40, 30.0, 30), "[####....]  50%  20/40 frames");
    EXPECT_EQ(formatProgress(0.5, 20, 40, 30.0, 20), "50%  20/40 frames");
    EXPECT_EQ(formatProgress(0.05, 2, 40, 30.0, 8), "5%  2/4");
    for (int columns = 0; columns < 100; ++columns) {
        SCOPED_TRACE(columns);
        EXPECT_LT(int(formatProgress(0.37, 123, 4567, 61.0, columns).size()), std::max(columns, 1));
    }
}

// What the built tool writes on stderr, a terminal of `columns` columns,
// filtering a few frames with TERM set to `term`.
std::string barOnTerminal(const char* term, int columns) {
    testing::ScratchDir dir;
    for (int i = 0; i < 6; ++i)
        testing::writeFixture(dir / ("f" + std::to_string(i) + ".png"),
                              testing::randomToolImage(300, 200, uint32_t(i)));
    const testing::ToolRun run =
        testing::runToolOnTerminal({".", "--digest", "-j1", "--effect", "median"}, dir.path(), columns, term);
    EXPECT_EQ(run.status, 0);
    return run.out;
}

TEST(ProgressBar, OnANarrowTerminalTheBarFitsAndRedrawsInPlace) {
    const std::string out = barOnTerminal("xterm", 40);
    EXPECT_NE(out.find('\r'), std::string::npos) << out;
    EXPECT_NE(out.find("6/6 frames"), std::string::npos) << out;
    EXPECT_NE(out.find("6 frames in "), std::string::npos) << out;
    // Between returns of the cursor, never more than 39 visible characters.
    std::string visible;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\033') {
            while (i < out.size() && out[i] != 'K') ++i;  // the one escape drawn: erase to the end of line
            continue;
        }
        if (out[i] == '\r' || out[i] == '\n') {
            EXPECT_LT(visible.size(), 40u) << visible;
            visible.clear();
        } else {
            visible += out[i];
        }
    }
}

TEST(ProgressBar, WithoutCursorControlItWritesWholeLinesAndNoEscapes) {
    const std::string out = barOnTerminal("dumb", 40);
    EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), out.find("\r\n")) << out;  // the terminal's own CR before LF, nothing else
    EXPECT_NE(out.find("6 frames in "), std::string::npos) << out;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 41u) << out.substr(start, end - start);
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
