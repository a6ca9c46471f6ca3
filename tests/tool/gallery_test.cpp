// --gallery: every effect on the input, a contact sheet and an index page.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/gallery.h"
#include "tools/qor-filter/test_frame.h"

namespace qor::tool::testing {
namespace {

TEST(Gallery, OfTheTestFrameHoldsEveryEffectASheetAndAPage) {
    ScratchDir dir;
    const ToolRun run = runTool({"--test-frame", "--gallery", "out/gallery", "--matrix", "0 0 0 0 1 0 0 0 0", "--divisor", "1"},
                                dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Image frame = renderTestFrame();
    filter::FilterInstance identity = filter::kDefaultInstance;
    identity.coefficients[4] = 1;
    identity.divisor = 1;

    std::ifstream page(dir / "out/gallery/index.html");
    const std::string html((std::istreambuf_iterator<char>(page)), {});
    for (int32_t e = 0; e < kEffectCount; ++e) {
        SCOPED_TRACE(e);
        const std::string file = galleryFileName(e);
        filter::FilterInstance settings = identity;
        settings.effect = e;
        EXPECT_TRUE(samePixels(readBack(dir / "out/gallery" / file), moduleResult(frame, settings)));
        EXPECT_NE(html.find("src=\"" + file + "\""), std::string::npos);
        EXPECT_NE(html.find(trimmedLabel(e)), std::string::npos);
    }
    EXPECT_NE(html.find("src=\"contact-sheet.png\""), std::string::npos);
    // The matrix tile is the settings in force: the identity gives the frame
    // back inside its border.
    const Image matrixTile = readBack(dir / "out/gallery/0-use-matrix.png");
    for (int32_t y = 1; y < frame.height - 1; ++y)
        ASSERT_TRUE(std::equal(matrixTile.at(1, y), matrixTile.at(frame.width - 1, y), frame.at(1, y))) << y;
    const Image sheet = readBack(dir / "out/gallery/contact-sheet.png");
    EXPECT_GT(sheet.width, 5 * 320);
    EXPECT_GT(sheet.height, 2 * 240);
}

TEST(Gallery, FileNamesComeFromTheLabels) {
    EXPECT_EQ(galleryFileName(0), "0-use-matrix.png");
    EXPECT_EQ(galleryFileName(4), "4-hor-edges.png");
    EXPECT_EQ(galleryFileName(8), "8-all-edges.png");
    EXPECT_EQ(galleryFileName(9), "9-median.png");
}

TEST(Gallery, SheetTilesAreTheResultsReducedAndLabelled) {
    // Ten uniform results of distinct greys: each tile's centre shows its grey,
    // and something is drawn (the label) below it in the text colour.
    std::vector<Image> results;
    for (int i = 0; i < 10; ++i) results.push_back(uniformToolImage(640, 480, uint8_t(20 * i + 10), 0, 0));
    const Image sheet = contactSheet(results, "title");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const int32_t cellX = 16 + (i % 5) * (320 + 12);
        const int32_t tileTop = sheet.height - 16 - 2 * (240 + 30) - 12 + (i / 5) * (240 + 30 + 12);
        EXPECT_EQ(sheet.at(cellX + 160, tileTop + 120)[0], 20 * i + 10);
        bool labelled = false;
        for (int32_t y = tileTop + 240; y < tileTop + 240 + 30 && !labelled; ++y)
            for (int32_t x = cellX; x < cellX + 320 && !labelled; ++x) labelled = sheet.at(x, y)[0] == 235;
        EXPECT_TRUE(labelled);
    }
}

}  // namespace
}  // namespace qor::tool::testing
