// One image through the built tool: the output is the module's own result
// over the same pixels, in PNG and PPM, with alpha carried through and the
// digest taken over the pixel bytes alone.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/digest.h"
#include "tools/qor-filter/effect_names.h"

namespace qor::tool::testing {
namespace {

// The expected pixels come from running the module in the test on the same source, so this checks
// that the tool passes pixels and settings on correctly, not that the effects themselves are
// right. Index 0, the user's matrix, has its own test below.
TEST(FilterRun, EveryEffectGivesTheModulesOwnResult) {
    ScratchDir dir;
    const Image source = randomToolImage(37, 23, 7);
    writeFixture(dir / "in.png", source);
    for (int32_t effect = 1; effect < kEffectCount; ++effect) {
        SCOPED_TRACE(kEffects[effect].name);
        const ToolRun run = runTool({"in.png", "-o", "out.png", "--effect", kEffects[effect].name}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(samePixels(readBack(dir / "out.png"), moduleResult(source, withEffect(effect))));
    }
}

// The kernel covers 3 x 3 pixels; four of these sizes have no pixel whose whole neighbourhood lies
// inside the frame, and 3 x 3 has one.
TEST(FilterRun, FramesNarrowerThanTheWindowStillComeOutAsTheModuleMakesThem) {
    ScratchDir dir;
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 3}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The seed is built from the size, for example 21 for 2 x 1 and 13 for 1 x 3, so each
        // frame has its own samples.
        const Image source = randomToolImage(w, h, uint32_t(w * 10 + h));
        writeFixture(dir / "in.png", source);
        const ToolRun run = runTool({"in.png", "-o", "out.png", "--effect", "sharpen"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(samePixels(readBack(dir / "out.png"), moduleResult(source, withEffect(2))));
    }
}

TEST(FilterRun, TheUsersMatrixAndDivisorReachTheModuleExactly) {
    ScratchDir dir;
    const Image source = randomToolImage(19, 11, 8);
    writeFixture(dir / "in.ppm", source);
    // A coefficient with more than six significant digits: the settings record
    // would round it, the tool must not.
    const ToolRun run =
        runTool({"in.ppm", "-o", "out.ppm", "--matrix", "0.1234567 0 -1  2 1.5 0  0,0,-0.25", "--divisor", "0.7"},
                dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the nine coefficients and the divisor are replaced; the other fields keep their
    // defaults, as they do for a user who gives just these two options. The argument mixes single
    // spaces, double spaces and commas, which must all separate numbers.
    filter::FilterInstance settings = filter::kDefaultInstance;
    const double m[9] = {0.1234567, 0, -1, 2, 1.5, 0, 0, 0, -0.25};
    std::copy(m, m + 9, settings.coefficients);
    settings.divisor = 0.7;
    EXPECT_TRUE(samePixels(readBack(dir / "out.ppm"), moduleResult(source, settings)));
}

// Red is 100, green 200 and blue 1 everywhere except at the bright pixel. The pixels examined all
// lie inside the border, where the full 3 x 3 neighbourhood exists. The three runs also name their
// effects in three ways: by name, by index and by a label with a space.
TEST(FilterRun, PixelsCheckedByHand) {
    ScratchDir dir;
    Image source = uniformToolImage(5, 4, 100, 200, 1);
    source.at(2, 2)[0] = 255;  // one bright red interior pixel
    writeFixture(dir / "in.png", source);

    ASSERT_EQ(runTool({"in.png", "-o", "light.png", "--effect", "Lighten"}, dir.path()).status, 0);
    const Image light = readBack(dir / "light.png");
    EXPECT_EQ(light.at(1, 1)[0], 200);  // 100 doubled
    EXPECT_EQ(light.at(1, 1)[1], 255);  // 400 clamped
    EXPECT_EQ(light.at(1, 1)[2], 2);

    ASSERT_EQ(runTool({"in.png", "-o", "dark.png", "--effect", "7"}, dir.path()).status, 0);
    const Image dark = readBack(dir / "dark.png");
    EXPECT_EQ(dark.at(2, 2)[0], 127);  // 255 / 2, truncated
    EXPECT_EQ(dark.at(1, 1)[2], 0);    // 1 / 2, truncated

    // All Edges on the bright pixel: 4 * 100 * 4 - 16 * 255 < 0 at its centre,
    // and its neighbour to the right sees 4 * 255 + 3 * 400 - 1600 = 620.
    ASSERT_EQ(runTool({"in.png", "-o", "edges.png", "--effect", "all edges"}, dir.path()).status, 0);
    const Image edges = readBack(dir / "edges.png");
    EXPECT_EQ(edges.at(2, 2)[0], 0);
    EXPECT_EQ(edges.at(3, 2)[0], 255);
    // Green is 200 everywhere, so the neighbours' 4 x 4 x 200 and the centre's 16 x 200 cancel to
    // 0: a flat area has no edge.
    EXPECT_EQ(edges.at(3, 2)[1], 0);
}

// Alpha is compared with the source and colour with the module's result, so filtering the alpha
// plane, or dropping it, would show up separately from a colour mistake.
TEST(FilterRun, AlphaIsCarriedThroughUntouched) {
    ScratchDir dir;
    const Image source = randomToolImage(16, 9, 9, /*alpha=*/true);
    writeFixture(dir / "in.png", source);
    ASSERT_EQ(runTool({"in.png", "-o", "out.png", "--effect", "soften"}, dir.path()).status, 0);
    const Image out = readBack(dir / "out.png");
    EXPECT_EQ(out.alpha, source.alpha);
    EXPECT_EQ(out.rgb, moduleResult(source, withEffect(1)).rgb);
}

TEST(FilterRun, DigestCoversThePixelBytesAloneInEveryFormat) {
    ScratchDir dir;
    // 1x1 with the bytes "abc": the digest must be SHA-256("abc").
    Image abc = blankImage(1, 1);
    abc.rgb = {'a', 'b', 'c'};
    EXPECT_EQ(pixelDigest(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // The source has alpha, which PNG holds and PPM does not. Equal digests for both outputs
    // therefore show that neither alpha nor the file's own encoding is counted.
    const Image source = randomToolImage(12, 12, 10, true);
    writeFixture(dir / "in.png", source);
    const ToolRun png = runTool({"in.png", "-o", "out.png", "--effect", "emboss", "--digest"}, dir.path());
    const ToolRun ppm = runTool({"in.png", "-o", "out.ppm", "--effect", "emboss", "--digest"}, dir.path());
    const ToolRun bare = runTool({"in.png", "--effect", "emboss", "--digest"}, dir.path());
    ASSERT_EQ(png.status, 0) << png.err;
    const std::string expected = pixelDigest(moduleResult(source, withEffect(3)));
    EXPECT_EQ(png.out, expected + "  out.png\n");
    EXPECT_EQ(ppm.out, expected + "  out.ppm\n");
    // With no output file, the line carries the input's name instead.
    EXPECT_EQ(bare.out, expected + "  in.png\n");
}

// The divisor has to be given along with the matrix: with a centre of 1 and a divisor of 1 each
// interior pixel stays as it is, while a larger divisor would darken it.
TEST(FilterRun, TheBuiltInTestFrameIsFilteredWhenAskedFor) {
    ScratchDir dir;
    const ToolRun run =
        runTool({"--test-frame", "-o", "frame.png", "--matrix", "0 0 0 0 1 0 0 0 0", "--divisor", "1"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Image frame = readBack(dir / "frame.png");
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    // The identity kernel leaves the frame as rendered: its flat area first.
    EXPECT_EQ(frame.at(40, 40)[0], 96);
    EXPECT_EQ(frame.at(40, 40)[1], 128);
    EXPECT_EQ(frame.at(40, 40)[2], 160);
}

TEST(FilterRun, ListShowsTheTenEffectsInAlignedColumns) {
    ScratchDir dir;
    const ToolRun run = runTool({"--list"}, dir.path());
    ASSERT_EQ(run.status, 0);
    for (int32_t e = 1; e < kEffectCount; ++e) EXPECT_NE(run.out.find(kEffects[e].name), std::string::npos);
    // A kernel is printed as its three rows joined by " / ", with numbers padded to equal width,
    // which the column checks below rely on.
    EXPECT_NE(run.out.find(" -1  -1  -1 /  -1   9  -1 /  -1  -1  -1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  0   4   0 /   4 -16   4 /   0   4   0 "), std::string::npos) << run.out;
    // The kernel and divisor columns start where their headings do, on every row.
    std::istringstream lines(run.out);
    std::string header;
    std::getline(lines, header);
    const size_t kernel = header.find("kernel"), divisor = header.find("divisor");
    int rows = 0;
    std::vector<size_t> rowBreaks;  // where the first kernel's " / " fall; every kernel's fall there too
    for (std::string line; std::getline(lines, line); ++rows) {
        SCOPED_TRACE(line);
        // Stops before the lines below index into a row that is too short to reach the divisor
        // column.
        ASSERT_GT(line.size(), divisor);
        EXPECT_EQ(line.substr(kernel - 2, 2), "  ");
        EXPECT_EQ(line.substr(divisor - 2, 2), "  ");
        EXPECT_NE(line[divisor], ' ');
        std::vector<size_t> breaks;
        // Searching again from one place after each hit collects the position of every separator
        // in the row.
        for (size_t at = line.find(" / "); at != std::string::npos; at = line.find(" / ", at + 1)) breaks.push_back(at);
        // Rows without a " / " show no kernel, so they have nothing to line up.
        if (breaks.empty()) continue;
        // The first row with a kernel sets the positions that all later kernels must match.
        if (rowBreaks.empty()) rowBreaks = breaks;
        EXPECT_EQ(breaks, rowBreaks);
    }
    EXPECT_EQ(rowBreaks.size(), 2u);
    // The heading was read before the loop, so rows counts only the lines of effects.
    EXPECT_EQ(rows, kEffectCount);
}

}  // namespace
}  // namespace qor::tool::testing
