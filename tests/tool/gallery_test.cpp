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
    const ToolRun run = runTool(
        {"--test-frame", "--gallery", "out/gallery", "--matrix", "0 0 0 0 1 0 0 0 0", "--divisor", "1"}, dir.path());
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
    // Eleven tiles, four to a row: the last row's cell holds the last effect.
    const auto [lastX, lastY] = sheetCellCorner(10);
    EXPECT_GE(sheet.width, lastX + 320);
    EXPECT_GE(sheet.height, lastY + 240);
}

TEST(Gallery, FileNamesComeFromTheLabels) {
    EXPECT_EQ(galleryFileName(0), "0-use-matrix.png");
    EXPECT_EQ(galleryFileName(4), "4-hor-edges.png");
    EXPECT_EQ(galleryFileName(8), "8-all-edges.png");
    EXPECT_EQ(galleryFileName(9), "9-median.png");
}

TEST(Gallery, SheetTilesAreThePicturesReducedAndLabelled) {
    // Eleven uniform pictures of distinct greys: each tile's centre shows its
    // grey, something is drawn (the label) below it in the text colour, and
    // the notes below that in their own colour.
    std::vector<SheetTile> tiles;
    for (int i = 0; i < 11; ++i)
        tiles.push_back({uniformToolImage(640, 480, uint8_t(20 * i + 10), 0, 0), "tile " + std::to_string(i),
                         i == 1 ? std::vector<std::string>{"0 0 0 / 0 0 0 / 0 0 0", "divisor 9"}
                                : std::vector<std::string>{}});
    const Image sheet = contactSheet(tiles, "title");
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const auto [cellX, tileTop] = sheetCellCorner(size_t(i));
        EXPECT_EQ(sheet.at(cellX + 160, tileTop + 120)[0], 20 * i + 10);
        int labelled = 0, noted = 0;
        for (int32_t y = tileTop + 240; y < std::min(sheet.height, tileTop + 240 + 60); ++y)
            for (int32_t x = cellX; x < cellX + 320; ++x) {
                labelled += sheet.at(x, y)[0] == 235;
                noted += sheet.at(x, y)[0] == 160;
            }
        EXPECT_GT(labelled, 0);
        EXPECT_EQ(noted > 0, i == 1);
    }
}

TEST(Gallery, StartsWithTheOriginalAndSaysWhatTheMatrixTileUsed) {
    ScratchDir dir;
    const Image source = randomToolImage(64, 48, 12);
    writeFixture(dir / "in.png", source);
    const ToolRun run = runTool({"in.png", "--gallery", "g", "-q"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(samePixels(readBack(dir / "g/original.png"), source));
    const Image sheet = readBack(dir / "g/contact-sheet.png");
    // 64x48 is drawn whole, centred in the first cell.
    const auto [x, y] = sheetCellCorner(0);
    const int32_t left = x + (320 - 64) / 2, top = y + (240 - 48) / 2;
    for (int32_t row = 0; row < 48; ++row)
        ASSERT_TRUE(std::equal(source.at(0, row), source.at(0, row) + 3 * 64, sheet.at(left, top + row))) << row;
    const std::string html = fileBytes(dir / "g/index.html");
    EXPECT_LT(html.find("src=\"original.png\""), html.find("src=\"0-use-matrix.png\""));
    EXPECT_NE(html.find("kernel 0 0 0 / 0 0 0 / 0 0 0, divisor 9: nine zeros, black"), std::string::npos) << html;

    const ToolRun set = runTool({"in.png", "--gallery", "h", "-q", "--matrix", "0 1 0 1 -4 1 0 1 0"}, dir.path());
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string page = fileBytes(dir / "h/index.html");
    EXPECT_NE(page.find("kernel 0 1 0 / 1 -4 1 / 0 1 0, divisor 9<"), std::string::npos) << page;
}

}  // namespace
}  // namespace qor::tool::testing
