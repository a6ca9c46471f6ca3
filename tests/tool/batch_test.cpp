// Batches: many inputs on worker threads, a broken frame among them, frame
// patterns and folders.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/inputs.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool::testing {
namespace {

// One frame of six is broken after all were written properly. The run must report that frame, exit
// with 1 and still deliver the other five with the right pixels.
TEST(Batch, GoesOnPastABrokenFrameAndListsItWithStatusOne) {
    ScratchDir dir;
    fs::create_directory(dir / "in");
    std::vector<Image> frames;
    for (int i = 0; i < 6; ++i) {
        // Each frame has its own size and seed, so a result written under another frame's name
        // cannot pass the comparison.
        frames.push_back(randomToolImage(20 + i, 10 + i, 100 + uint32_t(i)));
        writeFixture(dir / ("in/f" + std::to_string(i) + ".png"), frames.back());
    }
    // A correct PNG signature with nonsense after it: the file looks like a PNG from its first
    // bytes but holds no picture.
    std::ofstream(dir / "in/f3.png", std::ios::binary) << "\x89PNG\r\n\x1a\n broken";
    const ToolRun run = runTool({"in", "--out-dir", "out", "--effect", "sharpen", "-j", "4"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("1 of 6 frames failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in/f3.png: "), std::string::npos) << run.err;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const fs::path out = dir / ("out/f" + std::to_string(i) + ".png");
        if (i == 3) {
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_TRUE(samePixels(readBack(out), moduleResult(frames[size_t(i)], withEffect(2))));
        }
    }
}

// %04d must accept only what printf would write with it. For 3 that is 0003, so shot_00003.png is
// out, as are shot_1.png, the other prefix and the .txt file. The files are created out of order
// to show the sorting.
TEST(Batch, FramePatternTakesMatchingFramesInNumberOrder) {
    ScratchDir dir;
    for (const char* name : {"shot_0010.png", "shot_0002.png", "shot_0001.png", "shot_1.png", "shot_00003.png",
                             "take_0005.png"})
        writeFixture(dir / name, randomToolImage(4, 4, 1));
    std::ofstream(dir / "shot_0004.txt") << "x";
    const auto found = expandInputs({(dir / "shot_%04d.png").string()}).files;
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(fs::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"shot_0001.png", "shot_0002.png", "shot_0010.png"}));

    // A plain %d is what printf writes for it: no leading zeros.
    const ToolRun run = runTool({"shot_%d.png", "--digest", "--effect", "soften"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // The digest prints one line per frame, so a single newline means that the zero-padded names
    // were left out.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(run.out.find("  shot_1.png\n"), std::string::npos) << run.out;

    // A pattern that matches nothing is an error, not an empty list of inputs.
    EXPECT_THROW(expandInputs({(dir / "none_%03d.png").string()}), ToolError);
}

// The files hold only an "x", so they are chosen by extension, in either case, and not by content.
// The folder sub.png must be left out although its name fits.
TEST(Batch, FolderGivesItsImagesSortedByName) {
    ScratchDir dir;
    for (const char* name : {"b.ppm", "a.png", "c.txt", "d.PNG"}) std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "sub.png");
    const auto found = expandInputs({dir.path().string()}).files;
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(fs::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.ppm", "d.PNG"}));
}

// Outputs in --out-dir take the input's file name without its folder, so both inputs lead to
// out/f.png.
TEST(Batch, TwoInputsOfOneNameAreRefusedBeforeAnyWork) {
    ScratchDir dir;
    fs::create_directories(dir / "x");
    fs::create_directories(dir / "y");
    writeFixture(dir / "x/f.png", randomToolImage(4, 4, 1));
    writeFixture(dir / "y/f.png", randomToolImage(4, 4, 2));
    const ToolRun run = runTool({"x/f.png", "y/f.png", "--out-dir", "out"}, dir.path());
    EXPECT_EQ(run.status, 2);  // a mistake on the command line
    EXPECT_NE(run.err.find("out/f.png: two inputs would both be written here"), std::string::npos) << run.err;
    // Not even the first of the two may be written, which shows the clash is found before any
    // frame is processed.
    EXPECT_FALSE(fs::exists(dir / "out/f.png"));
}

}  // namespace
}  // namespace qor::tool::testing
