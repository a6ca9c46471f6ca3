// Image files through the tool: every format round-trips with the module's
// own result on its 8-bit data, alpha and extra channels untouched and the
// depth kept where the format holds it; the 8-bit conversion rule on values
// worked out by hand; ICC profiles and metadata carried; notes for what is
// converted or lost; and the in-memory doors the preview server uses.
//
// Pictures are made at test time by OpenImageIO itself.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <random>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/depth_conversion.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/image_origin.h"
#include "tools/qor-filter/png_encoder.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool::testing {
namespace {

using OIIO::TypeDesc;

// Every sample of every channel, as floats (exact for 8 and 16 bits, half and float).
struct Samples {
    OIIO::ImageSpec spec;
    // Samples are stored row by row with the channels of a pixel side by side.
    std::vector<float> values;
    // In a picture 23 wide with five channels, at(2, 1, 4) reads element (1 x 23 + 2) x 5 + 4 =
    // 129. The arguments are not checked against the size.
    float at(int x, int y, int c) const {
        return values[(size_t(y) * size_t(spec.width) + size_t(x)) * size_t(spec.nchannels) + size_t(c)];
    }
};

// Returns a value, so it cannot use fatal assertions. When the file does not open, the failure is
// recorded and an empty Samples comes back, on which at() must not be called.
Samples readSamples(const fs::path& path) {
    auto in = OIIO::ImageInput::open(path.string());
    // No reader object exists when the open fails, so the reason has to come from OpenImageIO's
    // global error.
    EXPECT_TRUE(in) << OIIO::geterror();
    Samples s;
    if (!in) return s;
    s.spec = in->spec();
    s.values.resize(size_t(s.spec.image_pixels()) * size_t(s.spec.nchannels));
    EXPECT_TRUE(in->read_image(0, 0, 0, s.spec.nchannels, TypeDesc::FLOAT, s.values.data())) << in->geterror();
    return s;
}

// Writes a picture of random samples in `type` (floats within 0..1.5, so
// some are clipped on the way to 8 bits) through OpenImageIO.
void writePicture(const fs::path& path, OIIO::ImageSpec spec, uint32_t seed) {
    // A fixed seed gives the same picture on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<float> values(size_t(spec.image_pixels()) * size_t(spec.nchannels));
    const bool isFloatType = spec.format.is_floating_point();
    for (float& v : values) {
        const uint32_t r = random();
        // Floating samples are multiples of 1/1024 up to 1535/1024, about 1.499. Such a number
        // needs at most 11 significant bits, which a half holds exactly, so nothing is rounded in
        // a half-float file. For integer types the samples run from 0 to 1.
        v = isFloatType ? float(r % 1536) / 1024.0f : float(r % 65536) / 65535.0f;
    }
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out) << OIIO::geterror();
    // Tells OpenImageIO that the colours are not multiplied by alpha, so that it does not divide
    // alpha out of them on writing. The random colours are often larger than their alpha.
    spec.attribute("oiio:UnassociatedAlpha", 1);
    ASSERT_TRUE(out->open(path.string(), spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, values.data())) << out->geterror();
    // The end of a file may be written only on closing, so a failure here counts like a failed
    // write.
    ASSERT_TRUE(out->close());
}

// All pictures from here are 23 x 17. When names are given there must be one for each channel.
OIIO::ImageSpec specOf(int channels, TypeDesc type, std::vector<std::string> names = {}) {
    OIIO::ImageSpec spec(23, 17, channels, type);
    if (!names.empty()) {
        spec.channelnames = names;
        // ImageSpec has already marked the fourth channel as alpha by default, so the mark is
        // cleared and set again only for a channel really named "A".
        spec.alpha_channel = -1;
        for (size_t c = 0; c < names.size(); ++c)
            if (names[c] == "A") spec.alpha_channel = int(c);
    }
    return spec;
}

struct FormatCase {
    const char* what;
    const char* input;
    OIIO::ImageSpec spec;
    const char* output;
    TypeDesc outputType;  // the depth the output must have
    bool lossy;           // a lossy encoding: pixels compared within a tolerance
    // Extra settings for writing the input file, such as its compression; the output is produced
    // without them.
    std::vector<std::pair<std::string, std::string>> attributes = {};
};

// For each row an input is made, sharpened by the tool, and then checked in three respects:
// colours against the module's result, sample depth and channel count against what the format
// should keep, and the channels beyond colour against the input.
TEST(ImageFormats, EveryFormatRoundTripsWithTheModulesResult) {
    const std::vector<std::string> rgba = {"R", "G", "B", "A"};
    const FormatCase cases[] = {
        {"PNG 8-bit RGB", "in.png", specOf(3, TypeDesc::UINT8), "out.png", TypeDesc::UINT8, false},
        {"PNG 8-bit RGBA", "in.png", specOf(4, TypeDesc::UINT8, rgba), "out.png", TypeDesc::UINT8, false},
        {"PNG 16-bit RGBA", "in.png", specOf(4, TypeDesc::UINT16, rgba), "out.png", TypeDesc::UINT16, false},
        {"PNG grey", "in.png", specOf(1, TypeDesc::UINT8, {"Y"}), "out.png", TypeDesc::UINT8, false},
        {"TIFF 8-bit", "in.tif", specOf(3, TypeDesc::UINT8), "out.tif", TypeDesc::UINT8, false},
        {"TIFF 16-bit RGBA", "in.tif", specOf(4, TypeDesc::UINT16, rgba), "out.tif", TypeDesc::UINT16, false},
        {"TIFF float with an extra channel", "in.tif", specOf(5, TypeDesc::FLOAT, {"R", "G", "B", "A", "Z"}),
         "out.tif", TypeDesc::FLOAT, false},
        {"OpenEXR half with depth", "in.exr", specOf(5, TypeDesc::HALF, {"R", "G", "B", "A", "Z"}), "out.exr",
         TypeDesc::HALF, false},
        {"OpenEXR float", "in.exr", specOf(3, TypeDesc::FLOAT), "out.exr", TypeDesc::FLOAT, false},
        {"TGA raw", "in.tga", specOf(4, TypeDesc::UINT8, rgba), "out.tga", TypeDesc::UINT8, false},
        {"TGA RLE", "in.tga", specOf(3, TypeDesc::UINT8), "out.tga", TypeDesc::UINT8, false,
         {{"compression", "rle"}}},
        {"JPEG", "in.jpg", specOf(3, TypeDesc::UINT8), "out.jpg", TypeDesc::UINT8, true},
        {"BMP", "in.bmp", specOf(3, TypeDesc::UINT8), "out.bmp", TypeDesc::UINT8, false},
        {"DPX 16-bit", "in.dpx", specOf(3, TypeDesc::UINT16), "out.dpx", TypeDesc::UINT16, false},
        {"PPM binary", "in.ppm", specOf(3, TypeDesc::UINT8), "out.ppm", TypeDesc::UINT8, false},
        {"PPM ASCII 16-bit", "in.ppm", specOf(3, TypeDesc::UINT16), "out.ppm", TypeDesc::UINT16, false,
         {{"pnm:binary", "0"}}},
        {"PGM", "in.pgm", specOf(1, TypeDesc::UINT8, {"Y"}), "out.pgm", TypeDesc::UINT8, false},
        {"WebP", "in.webp", specOf(4, TypeDesc::UINT8, rgba), "out.webp", TypeDesc::UINT8, true},
        {"HDR", "in.hdr", specOf(3, TypeDesc::FLOAT), "out.hdr", TypeDesc::FLOAT, true},
        {"GIF, read only", "in.gif", specOf(3, TypeDesc::UINT8), "out.png", TypeDesc::UINT8, false},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        OIIO::ImageSpec spec = c.spec;
        for (const auto& [name, value] : c.attributes) {
            // The text "0" stands for the integer 0, because pnm:binary is a numeric attribute;
            // other values are passed on as strings.
            if (value == "0") spec.attribute(name, 0);
            else spec.attribute(name, value);
        }
        // The attribute counts as 1 when absent, so only the ASCII PPM row takes this branch.
        if (spec.get_int_attribute("pnm:binary", 1) == 0) {
            // OpenImageIO's PNM writer cannot make a 16-bit text file; this one is written by hand.
            std::ofstream text(dir / c.input);
            text << "P3\n# by hand\n" << spec.width << " " << spec.height << "\n65535\n";
            // Multiplying by 7919 spreads the samples over the 16-bit range: 0, 7919, 15838 and so
            // on. A new line after every ninth number keeps the text lines short.
            for (int i = 0; i < 3 * spec.width * spec.height; ++i) text << (i * 7919) % 65536 << (i % 9 == 8 ? "\n" : " ");
        } else {
            writePicture(dir / c.input, spec, 5);
        }
        const ToolRun run = runTool({c.input, "-o", c.output, "--effect", "sharpen"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // The expectation starts from the input file as read back, not from the random samples.
        // What a lossy format lost when the input was written is thus on both sides, and only the
        // loss in the output remains.
        const Image expected = moduleResult(readBack(dir / c.input), withEffect(2));
        const Image got = readBack(dir / c.output);
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        if (c.lossy) {
            // The mean difference per byte. Two unrelated, evenly spread random bytes differ by
            // 255 / 3 = 85 on average, so staying below 60 still tells this picture from another
            // one.
            double error = 0;
            for (size_t i = 0; i < got.rgb.size(); ++i) error += std::abs(int(got.rgb[i]) - int(expected.rgb[i]));
            EXPECT_LT(error / double(got.rgb.size()), 60.0);  // lossy noise, not another picture (85)
        } else {
            EXPECT_EQ(got.rgb, expected.rgb);
        }
        const Samples in = readSamples(dir / c.input), out = readSamples(dir / c.output);
        EXPECT_EQ(out.spec.format, c.outputType) << out.spec.format;
        // The GIF row writes a PNG, so its channel count need not match the input's.
        if (std::string(c.input) != "in.gif") {
            EXPECT_EQ(out.spec.nchannels, in.spec.nchannels);
        }
        // Every channel beyond the colours, alpha included, exactly as it was.
        const int colours = in.spec.nchannels >= 3 ? 3 : 1;
        // The lossy flag is part of the loop condition, so for JPEG, WebP and HDR no sample is
        // compared here. For the others the comparison is exact even for half and float.
        for (int ch = colours; ch < in.spec.nchannels && !c.lossy; ++ch)
            for (int y = 0; y < in.spec.height; ++y)
                for (int x = 0; x < in.spec.width; ++x)
                    ASSERT_EQ(out.at(x, y, ch), in.at(x, y, ch)) << "channel " << ch << " at " << x << "," << y;
    }
}

TEST(ImageFormats, PamIsReadAndWrittenWithAlphaAndSixteenBits) {
    ScratchDir dir;
    // 3 x 3 RGB_ALPHA at MAXVAL 1000, a comment in the header: samples scale
    // to 16 bits (v * 65535 / 1000, rounded), then to bytes.
    std::string raster;
    // 3 x 3 pixels with four channels make 36 samples. A MAXVAL above 255 means two bytes for
    // each, the high byte first.
    for (int i = 0; i < 36; ++i) {
        const int v = (i * 97) % 1001;
        raster += char(v >> 8);
        raster += char(v & 255);
    }
    std::ofstream(dir / "in.pam", std::ios::binary)
        << "P7\n# made by hand\nWIDTH 3\nHEIGHT 3\nDEPTH 4\nMAXVAL 1000\nTUPLTYPE RGB_ALPHA\nENDHDR\n" << raster;
    const Image in = readBack(dir / "in.pam");
    // 0 -> 0; 97 -> 6357 -> 25; 194 -> 12714 -> 49.
    EXPECT_EQ(std::vector<uint8_t>(in.rgb.begin(), in.rgb.begin() + 3), (std::vector<uint8_t>{0, 25, 49}));
    const ToolRun run = runTool({"in.pam", "-o", "out.pam", "--effect", "darken"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream file(dir / "out.pam", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // The whole header is compared: the comment is gone, and MAXVAL has become 65535 because the
    // samples are now scaled to the full 16 bits.
    const std::string header = "P7\nWIDTH 3\nHEIGHT 3\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    const std::string samples = bytes.substr(header.size());
    ASSERT_EQ(samples.size(), 72u);
    const auto sample = [&](size_t i) { return (uint8_t(samples[2 * i]) << 8) | uint8_t(samples[2 * i + 1]); };
    const Image expected = moduleResult(in, withEffect(7));
    for (size_t p = 0; p < 9; ++p) {
        // Colours come from the 8-bit filter, so a byte is widened by repeating it in both halves:
        // 25 becomes 25 x 257 = 6425, or 0x1919.
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(sample(4 * p + c), expected.rgb[3 * p + c] * 257) << p;
        const int alpha = int((4 * p + 3) * 97 % 1001);
        // Alpha skips the 8-bit step. The first pixel's is 291, and (291 x 65535 + 500) / 1000
        // gives 19071; adding 500 makes the integer division round to nearest.
        EXPECT_EQ(sample(4 * p + 3), (alpha * 65535 + 500) / 1000) << p;  // alpha at 16 bits, untouched
    }
}

TEST(DepthConversion, IntegerSamplesScaleToTheNearestByteAndBackExactly) {
    // One byte step is 257 in 16 bits, and the pairs sit on both sides of the rounding points: 128
    // / 257 is 0.498 and gives 0, while 129 / 257 is 0.502 and gives 1.
    const std::pair<uint16_t, uint8_t> sixteen[] = {{0, 0}, {128, 0}, {129, 1}, {32767, 127}, {32896, 128},
                                                    {65406, 254}, {65407, 255}, {65535, 255}};
    for (const auto& [v, b] : sixteen) EXPECT_EQ(byteFromUint16(v), b) << v;
    EXPECT_EQ(byteFromUint32(0x80808080u), 128);
    EXPECT_EQ(byteFromUint32(0xFFFFFFFFu), 255);
    // In 32 bits one step is 16843009, so its half is 8421504.5 and this value still rounds down.
    EXPECT_EQ(byteFromUint32(8421504u), 0);  // just below half of one step
    // Widening a byte and narrowing it again must return the same byte for all 256 values;
    // otherwise an unchanged pixel would shift when written at a greater depth.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(byteFromUint16(uint16FromByte(uint8_t(b))), b);
        EXPECT_EQ(byteFromUint32(uint32FromByte(uint8_t(b))), b);
    }
}

TEST(DepthConversion, FloatIsEncodedToSrgbAndDecodedBack) {
    // Worked by hand from the sRGB curve: 1.055 * 0.5^(1/2.4) - 0.055 =
    // 0.735357 (187.52 of 255); 12.92 * 0.002 = 0.02584 (6.59); and back,
    // ((128/255 + 0.055) / 1.055)^2.4 = 0.215861.
    float rgb[9] = {0.5f, 0.002f, 1.0f, 0.0f, 2.0f, -0.5f, 0.18f, 0.18f, 0.18f};
    // The second argument counts pixels, not samples: three pixels for nine floats. The array is
    // converted in place.
    encodeLinearToSrgb(rgb, 3);
    EXPECT_NEAR(rgb[0], 0.735357f, 1e-4f);
    EXPECT_NEAR(rgb[1], 0.025840f, 1e-4f);
    EXPECT_NEAR(rgb[2], 1.0f, 1e-5f);
    EXPECT_EQ(byteFromUnit(rgb[0]), 188);
    EXPECT_EQ(byteFromUnit(rgb[1]), 7);
    EXPECT_EQ(byteFromUnit(rgb[4]), 255);  // above 1 is clipped
    EXPECT_EQ(byteFromUnit(rgb[5]), 0);
    // C++ does not define the conversion of a NaN to an integer, so the function needs a fixed
    // answer for it, and that is 0.
    EXPECT_EQ(byteFromUnit(std::nanf("")), 0);
    EXPECT_EQ(byteFromUnit(rgb[6]), 118);  // 18% grey: 0.461356 of 255 = 117.65
    const std::array<float, 256>& linear = linearFromSrgbByte();
    EXPECT_EQ(linear[0], 0.0f);
    EXPECT_NEAR(linear[128], 0.215861f, 1e-5f);
    EXPECT_NEAR(linear[255], 1.0f, 1e-6f);
    // Every byte survives the way out and back.
    for (int b = 0; b < 256; ++b) {
        // The encoder works on whole RGB pixels, so two zeros fill up the one that carries the
        // value under test.
        float v[3] = {linear[size_t(b)], 0, 0};
        encodeLinearToSrgb(v, 1);
        EXPECT_EQ(byteFromUnit(v[0]), b);
    }
}

TEST(DepthConversion, AFileIsReadByTheRule) {
    ScratchDir dir;
    OIIO::ImageSpec spec(3, 1, 3, TypeDesc::UINT16);
    const uint16_t deep[9] = {65535, 32896, 129, 0, 128, 32767, 1000, 2000, 3000};
    // The name given here only selects the PNG writer by its extension; the real path follows in
    // open().
    auto out = OIIO::ImageOutput::create("a.png");
    ASSERT_TRUE(out->open((dir / "deep.png").string(), spec));
    ASSERT_TRUE(out->write_image(TypeDesc::UINT16, deep));
    out->close();
    // Each value is divided by 257 and rounded: 1000 gives 3.89 and so 4, 2000 gives 8 and 3000
    // gives 12.
    EXPECT_EQ(readBack(dir / "deep.png").rgb, (std::vector<uint8_t>{255, 128, 1, 0, 0, 127, 4, 8, 12}));

    OIIO::ImageSpec half(2, 1, 3, TypeDesc::HALF);
    // The 4.0 is there to be clipped to 255 and to cause the second notice looked for below; the
    // others repeat values worked out in the previous test.
    const float linear[6] = {0.5f, 0.002f, 1.0f, 4.0f, 0.0f, 0.18f};
    out = OIIO::ImageOutput::create("a.exr");
    ASSERT_TRUE(out->open((dir / "linear.exr").string(), half));
    ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, linear));
    out->close();
    const Image image = readBack(dir / "linear.exr");
    EXPECT_EQ(image.rgb, (std::vector<uint8_t>{188, 7, 255, 255, 0, 118}));
    const std::vector<std::string>& notices = readNotices(image);
    EXPECT_NE(std::find(notices.begin(), notices.end(),
                        "half-float input (scene-linear) encoded to sRGB and filtered at 8 bits per channel"),
              notices.end());
    EXPECT_NE(std::find(notices.begin(), notices.end(), "colour values above 1.0 clipped to 1.0 for the 8-bit filter"),
              notices.end());
}

// A real ICC profile (Little CMS's sRGB), which libpng's checks accept.
std::vector<uint8_t> srgbIccProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // Called without a buffer, this only reports the size needed; the second call fills a vector
    // of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(ImageMetadata, IccProfileAndTextSurvivePngAndTiff) {
    const std::vector<uint8_t> icc = srgbIccProfile();
    // An ICC profile opens with a 128-byte header and a four-byte tag count, so anything longer
    // has content beyond them. A failed creation would also stop here.
    ASSERT_GT(icc.size(), 132u);
    for (const char* ext : {".png", ".tif"}) {
        SCOPED_TRACE(ext);
        ScratchDir dir;
        const std::string in = std::string("in") + ext, out = std::string("out") + ext;
        OIIO::ImageSpec spec = specOf(3, TypeDesc::UINT8);
        // The profile is attached as one attribute whose type is an array of bytes, so its length
        // travels with it and datasize() gives it back below.
        spec.attribute("ICCProfile", TypeDesc(TypeDesc::UINT8, int(icc.size())), icc.data());
        spec.attribute("ImageDescription", "frame 12 of the dragon shot");
        writePicture(dir / in, spec, 9);
        const ToolRun run = runTool({in, "-o", out, "--effect", "soften"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // nothing lost, nothing to say
        const Samples written = readSamples(dir / out);
        const OIIO::ParamValue* profile = written.spec.find_attribute("ICCProfile");
        // Fatal, because the next lines read through the pointer.
        ASSERT_NE(profile, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(profile->data());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + profile->datasize()), icc);
        EXPECT_EQ(written.spec.get_string_attribute("ImageDescription"), "frame 12 of the dragon shot");
    }
}

// Two frames that need the same note must share one line with a count, and then single runs into
// narrower formats must each name what was lost. These runs all succeed: a note is not an error,
// and -q does not silence it.
TEST(ImageNotices, WhatCannotBeKeptIsSaidOncePerBatch) {
    ScratchDir dir;
    fs::create_directories(dir / "in");
    std::vector<std::string> names = {"R", "G", "B", "A", "Z"};
    writePicture(dir / "in/a.exr", specOf(5, TypeDesc::HALF, names), 1);
    writePicture(dir / "in/b.exr", specOf(5, TypeDesc::HALF, names), 2);
    const ToolRun run = runTool({"in/a.exr", "in/b.exr", "--out-dir", "out", "-q"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // EXR to EXR keeps everything: only the conversion for the filter is said.
    EXPECT_NE(run.err.find("note: half-float input (scene-linear) encoded to sRGB and filtered at 8 bits per "
                           "channel (2 of 2 frames)"),
              std::string::npos)
        << run.err;

    // The input has alpha, a Z channel and half-float samples, so PPM loses all three. Each row
    // lists only the notes that must appear; others are not ruled out.
    const struct {
        const char* output;
        std::vector<std::string> said;
    } narrowings[] = {
        {"o.ppm", {"alpha not kept: PPM holds no alpha channel",
                   "1 channel beyond colour and alpha not kept (Z): PPM holds none",
                   "half-float input written as 8-bit sRGB: PPM holds no float samples"}},
        {"o.png", {"1 channel beyond colour and alpha not kept (Z): PNG holds none"}},
        {"o.jpg", {"alpha not kept: JPEG holds no alpha channel"}},
    };
    for (const auto& n : narrowings) {
        SCOPED_TRACE(n.output);
        const ToolRun one = runTool({"in/a.exr", "-o", n.output}, dir.path());
        ASSERT_EQ(one.status, 0) << one.err;
        // The prefix and the newline are part of the search, so each note has to be a complete
        // line of its own.
        for (const std::string& s : n.said) EXPECT_NE(one.err.find("qor-filter: note: " + s + "\n"), std::string::npos) << one.err;
    }
    // A 16-bit PNG into TGA, which holds 8 bits.
    writePicture(dir / "deep.png", specOf(3, TypeDesc::UINT16), 3);
    const ToolRun tga = runTool({"deep.png", "-o", "o.tga"}, dir.path());
    ASSERT_EQ(tga.status, 0) << tga.err;
    EXPECT_NE(tga.err.find("16-bit input written at 8 bits per channel: TGA holds no deeper integer samples"),
              std::string::npos)
        << tga.err;
}

// The picture goes through memory and through a file with the same bytes, and both must give the
// same pixels. The formats listed here are lossless, so the result can be compared with the source
// exactly.
TEST(ImageMemory, BuffersReadAndEncodeAsFilesDo) {
    ScratchDir dir;
    const Image source = randomToolImage(31, 9, 4, true);
    for (const char* name : {"png", "tif", "exr", "tga", "pam", "bmp"}) {
        SCOPED_TRACE(name);
        const ImageFormat* format = writableFormatNamed(name);
        // Fatal, because the format is dereferenced just below.
        ASSERT_NE(format, nullptr);
        const std::vector<uint8_t> bytes = encodeImage(*format, source, "upload");
        const Image back = readImageBuffer(bytes.data(), bytes.size(), std::string("upload.") + name, 1 << 20);
        EXPECT_TRUE(samePixels(back, source));
        const fs::path file = dir / (std::string("f.") + name);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(samePixels(readImage(file.string(), 1 << 20), back));
        // The picture has 31 x 9 = 279 pixels, which is above this limit of 100 and far below the
        // 1048576 allowed before.
        EXPECT_THROW(readImageBuffer(bytes.data(), bytes.size(), "upload", 100), ToolError);  // over the limit
    }
    EXPECT_EQ(writableFormatNamed("gif"), nullptr);  // read only
    // Comparing pointers shows that both names lead to the same table entry, whatever their case.
    EXPECT_EQ(writableFormatNamed("EXR"), writableFormatNamed("openexr"));
}

TEST(PngEncoder, BandsLevelsAndDepthsDecodeToTheSamePixels) {
    // 1200 x 700 RGB is several bands, so the sync-flushed pieces and their
    // dictionaries are exercised; 16 bits checks the byte order.
    std::mt19937 random(6);
    for (const int bits : {8, 16}) {
        for (const int channels : {1, 2, 3, 4}) {
            // Only the 8-bit RGB picture is large, 2520000 bytes of samples; the other seven
            // combinations stay at 97 x 13, which keeps the many runs short.
            const int w = bits == 8 && channels == 3 ? 1200 : 97, h = bits == 8 && channels == 3 ? 700 : 13;
            std::vector<uint8_t> samples(size_t(w) * size_t(h) * size_t(channels) * size_t(bits / 8));
            // Smooth rows with a little noise, as a render has, so deflate finds matches.
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t((i / 7) % 251 + (random() % 3));
            // Level 0 stores the data without compressing it and 9 compresses hardest; the decoded
            // pixels must not depend on the choice, nor on the number of threads.
            for (const int level : {0, 1, 2, 9}) {
                for (const int threads : {1, 5}) {
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, level " +
                                 std::to_string(level) + ", " + std::to_string(threads) + " threads");
                    PngPicture p;
                    p.width = w;
                    p.height = h;
                    p.channels = channels;
                    p.bits = bits;
                    // The picture holds only a pointer, so the vector has to stay alive and
                    // unchanged until encodePng returns.
                    p.samples = samples.data();
                    p.texts = {{"Title", "plain"}, {"Comment", "caf\xc3\xa9"}};
                    p.gamma = 2.2;
                    const std::vector<uint8_t> file = encodePng(p, {level, threads});
                    // The reader refers to the encoded bytes and does not own them. It is declared
                    // before the ImageInput that uses it, so it is destroyed after it.
                    OIIO::Filesystem::IOMemReader memory(file.data(), file.size());
                    auto in = OIIO::ImageInput::create("png");
                    // The proxy must be set before open(), which then reads from memory and not
                    // from a file called x.png.
                    in->set_ioproxy(&memory);
                    OIIO::ImageSpec spec, config;
                    config.attribute("oiio:UnassociatedAlpha", 1);  // samples as stored, not premultiplied
                    ASSERT_TRUE(in->open("x.png", spec, config)) << in->geterror();
                    ASSERT_EQ(spec.nchannels, channels);
                    std::vector<uint8_t> back(samples.size());
                    ASSERT_TRUE(in->read_image(0, 0, 0, channels, bits == 8 ? TypeDesc::UINT8 : TypeDesc::UINT16,
                                               back.data()))
                        << in->geterror();
                    // At 16 bits both buffers hold samples in the machine's own byte order while
                    // PNG stores the high byte first, so a missing swap in the encoder would show
                    // here.
                    EXPECT_EQ(back, samples);
                    EXPECT_EQ(spec.get_string_attribute("DocumentName"), "plain");  // OpenImageIO's name for Title
                    EXPECT_EQ(spec.get_string_attribute("Comment"), "caf\xc3\xa9");
                    // PNG stores the inverse of gamma as a whole number of hundred-thousandths: 1
                    // / 2.2 becomes 45455, which reads back as about 2.19998, hence the tolerance.
                    EXPECT_NEAR(spec.get_float_attribute("oiio:Gamma"), 2.2f, 1e-3f);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qor::tool::testing
