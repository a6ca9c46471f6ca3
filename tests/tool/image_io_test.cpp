// Reading and writing image files: every PNG layout becomes 8-bit RGB (with
// alpha where the file has it), PPM and PGM samples of any depth scale to
// bytes, and an image over the pixel limit is refused from its header alone.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool::testing {
namespace {

// Writes a PNG of any layout straight through libpng: `rows` holds each
// line's bytes as the layout stores them.
void writeRawPng(const fs::path& path, uint32_t width, uint32_t height, int depth, int colourType,
                 const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette = {},
                 const std::vector<uint8_t>& transparency = {}, bool interlaced = false) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty()) png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    if (!rows.empty()) {
        std::vector<png_bytep> pointers;
        for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
        png_write_image(png, pointers.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::vector<uint8_t> pixel(const Image& image, int32_t x, int32_t y) {
    const uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

TEST(ImageIo, EveryPngLayoutBecomesEightBitRgb) {
    ScratchDir dir;
    writeRawPng(dir / "grey.png", 2, 1, 8, PNG_COLOR_TYPE_GRAY, {{7, 250}});
    writeRawPng(dir / "grey1.png", 3, 1, 1, PNG_COLOR_TYPE_GRAY, {{0xA0}});  // bits 1 0 1
    writeRawPng(dir / "greyalpha.png", 1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{9, 77}});
    writeRawPng(dir / "rgb16.png", 1, 1, 16, PNG_COLOR_TYPE_RGB, {{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80}});
    writeRawPng(dir / "palette.png", 2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{1, 0}}, {{1, 2, 3}, {200, 100, 50}});
    writeRawPng(dir / "palette_trns.png", 2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{1, 0}}, {{1, 2, 3}, {200, 100, 50}},
                {0, 255});

    const Image grey = readBack(dir / "grey.png");
    EXPECT_EQ(grey.rgb, (std::vector<uint8_t>{7, 7, 7, 250, 250, 250}));
    EXPECT_FALSE(grey.hasAlpha());
    EXPECT_EQ(readBack(dir / "grey1.png").rgb, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 255, 255, 255}));
    const Image greyAlpha = readBack(dir / "greyalpha.png");
    EXPECT_EQ(greyAlpha.rgb, (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(greyAlpha.alpha, (std::vector<uint8_t>{77}));
    // 16-bit samples scale to the nearest byte: 0xFFFF, 0x8000 and 0x0080.
    EXPECT_EQ(readBack(dir / "rgb16.png").rgb, (std::vector<uint8_t>{255, 128, 0}));
    const Image palette = readBack(dir / "palette.png");
    EXPECT_EQ(pixel(palette, 0, 0), (std::vector<uint8_t>{200, 100, 50}));
    EXPECT_EQ(pixel(palette, 1, 0), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(palette.hasAlpha());
    EXPECT_EQ(readBack(dir / "palette_trns.png").alpha, (std::vector<uint8_t>{255, 0}));
}

TEST(ImageIo, InterlacedPngIsReadWhole) {
    ScratchDir dir;
    const Image source = randomToolImage(13, 11, 4);
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < source.height; ++y) rows.emplace_back(source.at(0, y), source.at(0, y) + 3 * 13);
    writeRawPng(dir / "adam7.png", 13, 11, 8, PNG_COLOR_TYPE_RGB, rows, {}, {}, /*interlaced=*/true);
    EXPECT_TRUE(samePixels(readBack(dir / "adam7.png"), source));
}

TEST(ImageIo, RgbAndRgbaRoundTripThroughPngAndPpm) {
    ScratchDir dir;
    const Image rgba = randomToolImage(9, 5, 11, true);
    writeFixture(dir / "a.png", rgba);
    EXPECT_TRUE(samePixels(readBack(dir / "a.png"), rgba));
    writeFixture(dir / "a.ppm", rgba);  // a PPM has no alpha: only the RGB is kept
    const Image ppm = readBack(dir / "a.ppm");
    EXPECT_EQ(ppm.rgb, rgba.rgb);
    EXPECT_FALSE(ppm.hasAlpha());
}

TEST(ImageIo, PpmAndPgmSamplesScaleToBytes) {
    ScratchDir dir;
    std::ofstream(dir / "deep.ppm", std::ios::binary) << "P6\n# a comment\n1 1\n65535\n" << std::string("\xFF\xFF\x80\x00\x00\x00", 6);
    std::ofstream(dir / "shallow.ppm", std::ios::binary) << "P6 2 1 15 " << std::string("\x0F\x00\x07\x01\x02\x03", 6);
    std::ofstream(dir / "grey.pgm", std::ios::binary) << "P5\n2 1\n255\n" << std::string("\x05\xFA", 2);
    EXPECT_EQ(readBack(dir / "deep.ppm").rgb, (std::vector<uint8_t>{255, 128, 0}));
    EXPECT_EQ(readBack(dir / "shallow.ppm").rgb, (std::vector<uint8_t>{255, 0, 119, 17, 34, 51}));
    EXPECT_EQ(readBack(dir / "grey.pgm").rgb, (std::vector<uint8_t>{5, 5, 5, 250, 250, 250}));
}

TEST(ImageIo, MalformedPpmHeadersAreRefused) {
    ScratchDir dir;
    for (const char* header : {"P6\n0 4\n255\n", "P6\n4\n", "P6\n4 4\n0\n", "P6\n4 4\n65536\n", "P6\n-4 4\n255\n",
                               "P6\n4 4\n255"}) {
        SCOPED_TRACE(header);
        std::ofstream(dir / "bad.ppm", std::ios::binary) << header;
        EXPECT_THROW(readBack(dir / "bad.ppm"), ToolError);
    }
}

uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

TEST(ImageIo, AnImageOverTheLimitIsRefusedFromItsHeader) {
    // Headers that claim 80000 x 80000 pixels over a few bytes of data: the
    // refusal must come from the header, before 19 GB of pixels are asked for.
    // The PNG is a small one whose header is rewritten, its checksum renewed.
    ScratchDir dir;
    writeRawPng(dir / "small.png", 1, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3}});
    std::ifstream in(dir / "small.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    putBigEndian(&bytes[16], 80000);
    putBigEndian(&bytes[20], 80000);
    putBigEndian(&bytes[29], crc32(&bytes[12], 17));
    std::ofstream(dir / "huge.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(dir / "huge.ppm", std::ios::binary) << "P6\n80000 80000\n255\n" << std::string(30, '\0');
    for (const char* name : {"huge.png", "huge.ppm"}) {
        SCOPED_TRACE(name);
        try {
            readImage((dir / name).string(), int64_t(1) << 28);
            ADD_FAILURE() << "read an image over the limit";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("80000x80000 is more than the limit of 268435456 pixels"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace qor::tool::testing
