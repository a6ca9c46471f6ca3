// Bad input: one clear line on stderr naming the file or option and the
// reason, a nonzero exit, and nothing left at the output's name nor any
// temporary beside it.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// One row of a table of failing runs: the arguments to pass, the exit status expected and a piece
// of text that stderr must contain. Both tables in this file use it, and their loops add the
// checks shared by all rows, so a new case needs a row and its input file.
struct BadCase {
    const char* what;
    std::vector<std::string> args;
    // In the rows below, 2 stands for a mistake found in the options themselves, such as an
    // unknown effect, and 1 for a file that cannot be read, loaded, accepted or written.
    int status;
    const char* message;  // stderr must hold this
};

// GoogleTest makes a new fixture object for each test, so every test gets its own directory with a
// fresh copy of these files, and an out.png left by one test cannot disturb another.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // 64 x 48 is 3072 pixels, the number the --max-pixels checks are built around: 3071 must
        // refuse this picture and 3072 must let it through. Changing the size means changing those
        // rows too.
        writeFixture(dir / "good.png", randomToolImage(64, 48, 3));
        std::ifstream in(dir / "good.png", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The first half keeps the signature by which the file is known as a PNG, so the expected
        // message is about truncation and not about an unknown format.
        std::ofstream(dir / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(dir / "text.png") << "this is not an image\n";
        // A 4 x 4 picture at three bytes a pixel needs 48 bytes after the header; only 20 are
        // there.
        std::ofstream(dir / "short.ppm", std::ios::binary) << "P6\n4 4\n255\n" << std::string(20, 'x');
        // The messages expected below give 128 bytes as the length of a settings record, so this
        // file and the next are one byte short and one byte long.
        std::ofstream(dir / "settings127", std::ios::binary) << std::string(127, '\0');
        std::ofstream(dir / "settings129", std::ios::binary) << std::string(129, '\0');
        std::ofstream(dir / "fake.p", std::ios::binary) << "not a library";
    }
    ScratchDir dir;
};

// All rows share one directory, so looking for out.png means something only while no earlier row
// has succeeded. The one run that does write it therefore comes after the loop.
TEST_F(BadInput, OneLineNamingTheFileAndNoOutput) {
    const BadCase cases[] = {
        {"missing input", {"absent.png", "-o", "out.png"}, 1, "absent.png: cannot be read: No such file"},
        {"truncated PNG", {"truncated.png", "-o", "out.png"}, 1, "truncated.png: truncated PNG image"},
        {"not an image", {"text.png", "-o", "out.png"}, 1, "text.png: not an image of a known format"},
        {"truncated PPM", {"short.ppm", "-o", "out.png"}, 1, "short.ppm: truncated or damaged PPM image"},
        {"unknown effect", {"good.png", "-o", "out.png", "--effect", "blur"}, 2, "--effect blur: unknown effect"},
        {"effect index out of range", {"good.png", "-o", "out.png", "--effect", "12"}, 2, "unknown effect"},
        {"eight numbers", {"good.png", "-o", "out.png", "--matrix", "1 2 3 4 5 6 7 8"}, 2, "8 numbers"},
        {"ten numbers", {"good.png", "-o", "out.png", "--matrix", "1 2 3 4 5 6 7 8 9 10"}, 2, "more than nine"},
        {"a word in the matrix", {"good.png", "-o", "out.png", "--matrix", "1 2 3 4 x 6 7 8 9"}, 2, "x: not a number"},
        {"malformed divisor", {"good.png", "-o", "out.png", "--divisor", "2,5"}, 2, "--divisor 2,5: not a number"},
        {"malformed jobs", {"good.png", "-o", "out.png", "-j", "0"}, 2, "-j 0: not a whole number"},
        {"settings of 127 bytes", {"good.png", "-o", "out.png", "--settings", "settings127"}, 1,
         "settings127: not a settings record: 127 bytes"},
        {"settings of 129 bytes", {"good.png", "-o", "out.png", "--settings", "settings129"}, 1,
         "settings129: not a settings record: longer than 128"},
        {"missing settings", {"good.png", "-o", "out.png", "--settings", "nope"}, 1, "nope: cannot be read"},
        {"not a module", {"good.png", "-o", "out.png", "--module", "fake.p"}, 1, "fake.p: not a loadable library"},
        {"missing module", {"good.png", "-o", "out.png", "--module", "gone.p"}, 1, "gone.p: no such module file"},
        {"unwritable output", {"good.png", "-o", "no/such/dir/out.png"}, 1, "no/such/dir/out.png: cannot be written"},
        {"unknown output format", {"good.png", "-o", "out.xyz"}, 2, "out.xyz: unknown output format"},
        {"GIF is read, not written", {"good.png", "-o", "out.gif"}, 2, "out.gif: unknown output format"},
        {"unknown stdout format", {"good.png", "-o", "-", "--format", "xyz"}, 2, "--format xyz: unknown output format"},
        {"a format for a named file", {"good.png", "-o", "out.png", "--format", "ppm"}, 2,
         "--format ppm: only for -o -"},
        {"too many pixels", {"good.png", "-o", "out.png", "--max-pixels", "3071"}, 1,
         "good.png: 64x48 is more than the limit of 3071 pixels"},
        {"unknown option", {"good.png", "-o", "out.png", "--blur"}, 2, "--blur: unknown option"},
        {"compression beyond 9", {"good.png", "-o", "out.png", "--compression", "10"}, 2,
         "--compression 10: the levels are 0 to 9"},
        {"nowhere to write", {"good.png"}, 2, "nothing to write"},
    };
    for (const BadCase& c : cases) {
        // The checks in the loop do not stop at a failure, so the trace is what tells which row a
        // reported failure belongs to.
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Exactly one newline: a second line, for instance one printed by an image library, fails
        // the case just as an empty stderr does.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // With a start position of 0, rfind can match only at the very beginning, so this tests
        // that the line starts with the tool's name.
        EXPECT_EQ(run.err.rfind("qor-filter: ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
        // A temporary is recognised by ".tmp-" anywhere in its name, so this check depends on the
        // tool keeping that marker.
        for (const std::string& name : dir.names()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    // The limit is inclusive: exactly 64 x 48 pixels pass.
    EXPECT_EQ(runTool({"good.png", "-o", "out.png", "--max-pixels", "3072"}, dir.path()).status, 0);
}

// The run fails because its input is truncated, while a good file already stands at the output's
// name. A tool that opened or emptied the output before it had a finished picture would lose the
// old text.
TEST_F(BadInput, AFailedWriteLeavesAnOlderOutputAsItWas) {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // tool starts.
    std::ofstream(dir / "out.png") << "older";
    const ToolRun run = runTool({"truncated.png", "-o", "out.png"}, dir.path());
    EXPECT_EQ(run.status, 1);
    std::ifstream in(dir / "out.png");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "older");
}

}  // namespace
}  // namespace qor::tool::testing

namespace qor::tool::testing {
namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, not an error, and the caller notices only through its later checks.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces whatever the file held. The temporary stream closes before the function returns, so a
// run started next sees all the bytes.
void putFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A 64 x 48 picture in each format, made by OpenImageIO.
void writeEveryFormat(const ScratchDir& dir) {
    const Image source = randomToolImage(64, 48, 3, true);
    for (const char* name : {"good.exr", "good.tif", "good.tga", "good.jpg", "good.bmp", "good.dpx", "good.ppm",
                             "good.pam", "good.webp", "good.hdr", "good.png"})
        writeFixture(dir / name, source);
    // The GIF is written through OpenImageIO directly, from the three colour channels alone; the
    // alpha plane of the source is left out.
    auto gif = OIIO::ImageOutput::create("gif");
    OIIO::ImageSpec spec(64, 48, 3, OIIO::TypeDesc::UINT8);
    // A fatal assertion returns from this helper only, not from the test that called it, and it
    // compiles only in a function returning void.
    ASSERT_TRUE(gif->open((dir / "good.gif").string(), spec));
    ASSERT_TRUE(gif->write_image(OIIO::TypeDesc::UINT8, source.rgb.data()));
    gif->close();
}

// Most of the bad files are good ones with one thing changed, so that each run meets the single
// fault its row names. The files are all made first and the table is run over them afterwards.
TEST(BadImages, EachFormatsFaultsGiveOneLineAndNoOutput) {
    ScratchDir dir;
    writeEveryFormat(dir);
    const std::string exr = fileBytes(dir / "good.exr"), tif = fileBytes(dir / "good.tif");
    // Keeping the first two thirds leaves the start of the file, which identifies it as OpenEXR,
    // and drops the end of the pixel data.
    putFile(dir / "truncated.exr", exr.substr(0, exr.size() * 2 / 3));
    // A TIFF whose PhotometricInterpretation (tag 262) says LogLuv (32844)
    // over 8-bit samples, a layout OpenImageIO's reader does not take.
    std::string odd = tif;
    // A TIFF starts with "II" for little-endian or "MM" for big-endian numbers, so the first byte
    // decides how every later field is read and patched.
    const bool little = odd[0] == 'I';
    // The casts to uint8_t matter where char is signed: a byte such as 0x80 would otherwise widen
    // to a negative number and spoil the bits above it. The little-endian bytes 06 01 give 262.
    const auto u16 = [&](size_t at) {
        return little ? uint8_t(odd[at]) | uint8_t(odd[at + 1]) << 8 : uint8_t(odd[at]) << 8 | uint8_t(odd[at + 1]);
    };
    // Bytes 4 to 7 of the header hold the offset of the first image directory, after two bytes of
    // byte order and two of the format's magic number.
    const size_t ifd = little ? uint8_t(odd[4]) | uint8_t(odd[5]) << 8 | uint8_t(odd[6]) << 16 | uint8_t(odd[7]) << 24
                              : uint8_t(odd[4]) << 24 | uint8_t(odd[5]) << 16 | uint8_t(odd[6]) << 8 | uint8_t(odd[7]);
    bool patched = false;
    for (size_t e = 0, n = u16(ifd); e < n; ++e) {
        // A directory is a two-byte count followed by entries of 12 bytes each. With the directory
        // at offset 8, entry 3 starts at 8 + 2 + 36 = 46.
        const size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != 262) continue;
        // 32844 is 0x804C. A 16-bit value sits in the first two bytes of the entry's value field,
        // at offset 8, so the low byte 4C goes first in a little-endian file and second in a
        // big-endian one.
        odd[entry + 8 + (little ? 0 : 1)] = char(0x4C);
        odd[entry + 8 + (little ? 1 : 0)] = char(0x80);
        patched = true;
    }
    // Without the tag odd.tif would be an ordinary readable TIFF and its row would test nothing,
    // so the test stops here.
    ASSERT_TRUE(patched);
    putFile(dir / "odd.tif", odd);
    // JPEG bytes under a PNG name: the expected message can only come from looking at the contents
    // as well as the name.
    putFile(dir / "photo.png", fileBytes(dir / "good.jpg"));
    const std::string tga = fileBytes(dir / "good.tga");
    putFile(dir / "truncated.tga", tga.substr(0, tga.size() / 2));
    // The raster is complete, 4 x 4 x 9 = 144 bytes, so the depth of nine is the only thing to
    // object to.
    putFile(dir / "deep.pam", "P7\nWIDTH 4\nHEIGHT 4\nDEPTH 9\nMAXVAL 255\nENDHDR\n" + std::string(144, 'x'));
    const std::string png = fileBytes(dir / "good.png");
    std::string flipped = png;
    // Flipping one bit always changes the byte and keeps the length, so this is damage and not
    // truncation. PNG chunks carry a CRC, by which such a change can be noticed.
    flipped[png.size() / 2] = char(flipped[png.size() / 2] ^ 0x40);
    putFile(dir / "damaged.png", flipped);
    putFile(dir / "empty.exr", "");

    // The loop below takes args[2] as the output's name, so each row must keep the order input,
    // -o, output.
    const BadCase cases[] = {
        {"truncated EXR", {"truncated.exr", "-o", "out.exr"}, 1, "truncated.exr: "},
        {"TIFF of an unsupported layout", {"odd.tif", "-o", "out.tif"}, 1, "odd.tif: not a readable TIFF image: No support"},
        {"JPEG named .png", {"photo.png", "-o", "out.png"}, 1, "photo.png: a JPEG image named .png (rename it .jpg)"},
        {"truncated TGA", {"truncated.tga", "-o", "out.tga"}, 1, "truncated.tga: "},
        {"PAM of nine channels", {"deep.pam", "-o", "out.pam"}, 1, "deep.pam: unsupported PAM layout: DEPTH 9"},
        {"damaged PNG", {"damaged.png", "-o", "out.png"}, 1, "damaged.png: damaged PNG image"},
        {"empty file", {"empty.exr", "-o", "out.exr"}, 1, "empty.exr: empty file, not an image"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        // Putting the prefix directly before the message makes sure the file's name comes first
        // after the tool's. Rows whose message ends in a colon and a space leave the wording of
        // the reason open.
        EXPECT_NE(run.err.find("qor-filter: " + std::string(c.message)), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(dir / c.args[2])) << c.args[2];
        for (const std::string& name : dir.names()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

// Tests both sides of the limit for each readable format, then headers that promise far more
// pixels than their files hold.
TEST(BadImages, ThePixelLimitHoldsForEveryFormat) {
    ScratchDir dir;
    writeEveryFormat(dir);
    for (const char* name : {"good.exr", "good.tif", "good.tga", "good.jpg", "good.bmp", "good.dpx", "good.ppm",
                             "good.pam", "good.webp", "good.hdr", "good.png", "good.gif"}) {
        SCOPED_TRACE(name);
        const ToolRun refused = runTool({name, "-o", "out.png", "--max-pixels", "3071"}, dir.path());
        EXPECT_EQ(refused.status, 1);
        // The whole of stderr is compared, so extra output from a format's reader would fail here.
        EXPECT_EQ(refused.err, "qor-filter: " + std::string(name) +
                                   ": 64x48 is more than the limit of 3071 pixels (--max-pixels)\n");
        EXPECT_FALSE(fs::exists(dir / "out.png"));
        // This accepted run asks for a digest and writes no file, so out.png is still absent when
        // the next format is tried.
        EXPECT_EQ(runTool({name, "--digest", "--max-pixels", "3072"}, dir.path()).status, 0);
    }
    // Headers that claim 80000 x 80000 over a few bytes: refused before 19 GB
    // of samples are asked for (AddressSanitizer would fail the allocation).
    putFile(dir / "huge.ppm", "P6\n80000 80000\n255\n" + std::string(30, '\0'));
    putFile(dir / "huge.pam", "P7\nWIDTH 80000\nHEIGHT 80000\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + std::string(30, '\0'));
    std::string bmp = fileBytes(dir / "good.bmp");
    for (const size_t at : {size_t(18), size_t(22)}) {  // BITMAPINFOHEADER width, height
        // 80000 is 0x00013880, stored with the low byte first: 80 38 01 00. The loop writes it at
        // offset 18 for the width and at 22 for the height.
        bmp[at] = char(0x80);
        bmp[at + 1] = char(0x38);
        bmp[at + 2] = char(0x01);
        bmp[at + 3] = 0;
    }
    putFile(dir / "huge.bmp", bmp);
    for (const char* name : {"huge.ppm", "huge.pam", "huge.bmp"}) {
        SCOPED_TRACE(name);
        // No --max-pixels is given, so the limit in the expected message is the tool's default:
        // 268435456, which is 16384 x 16384.
        const ToolRun run = runTool({name, "-o", "out.png"}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // OpenImageIO's BMP reader refuses a size its file cannot hold before the tool's own check does.
        EXPECT_TRUE(run.err.find("80000x80000 is more than the limit of 268435456 pixels") != std::string::npos ||
                    run.err.find("huge.bmp: not a readable BMP image: Invalid image size 80000 x 80000") !=
                        std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace qor::tool::testing
