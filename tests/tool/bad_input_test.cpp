// Bad input: one clear line on stderr naming the file or option and the
// reason, a nonzero exit, and nothing left at the output's name nor any
// temporary beside it.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

struct BadCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;  // stderr must hold this
};

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        writeFixture(dir / "good.png", randomToolImage(64, 48, 3));
        std::ifstream in(dir / "good.png", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(dir / "text.png") << "this is not an image\n";
        std::ofstream(dir / "short.ppm", std::ios::binary) << "P6\n4 4\n255\n" << std::string(20, 'x');
        std::ofstream(dir / "settings127", std::ios::binary) << std::string(127, '\0');
        std::ofstream(dir / "settings129", std::ios::binary) << std::string(129, '\0');
        std::ofstream(dir / "fake.p", std::ios::binary) << "not a library";
    }
    ScratchDir dir;
};

TEST_F(BadInput, OneLineNamingTheFileAndNoOutput) {
    const BadCase cases[] = {
        {"missing input", {"absent.png", "-o", "out.png"}, 1, "absent.png: cannot be read: No such file"},
        {"truncated PNG", {"truncated.png", "-o", "out.png"}, 1, "truncated.png: truncated or damaged PNG"},
        {"not an image", {"text.png", "-o", "out.png"}, 1, "text.png: not a PNG or binary PPM image"},
        {"truncated PPM", {"short.ppm", "-o", "out.png"}, 1, "short.ppm: truncated PPM image"},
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
        {"unknown output format", {"good.png", "-o", "out.jpg"}, 2, "out.jpg: unknown output format"},
        {"unknown stdout format", {"good.png", "-o", "-", "--format", "jpg"}, 2, "--format jpg: unknown output format"},
        {"a format for a named file", {"good.png", "-o", "out.png", "--format", "ppm"}, 2,
         "--format ppm: only for -o -"},
        {"too many pixels", {"good.png", "-o", "out.png", "--max-pixels", "3071"}, 1,
         "good.png: 64x48 is more than the limit of 3071 pixels"},
        {"unknown option", {"good.png", "-o", "out.png", "--blur"}, 2, "--blur: unknown option"},
        {"nowhere to write", {"good.png"}, 2, "nothing to write"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("qor-filter: ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
        for (const std::string& name : dir.names()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    // The limit is inclusive: exactly 64 x 48 pixels pass.
    EXPECT_EQ(runTool({"good.png", "-o", "out.png", "--max-pixels", "3072"}, dir.path()).status, 0);
}

TEST_F(BadInput, AFailedWriteLeavesAnOlderOutputAsItWas) {
    std::ofstream(dir / "out.png") << "older";
    const ToolRun run = runTool({"truncated.png", "-o", "out.png"}, dir.path());
    EXPECT_EQ(run.status, 1);
    std::ifstream in(dir / "out.png");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "older");
}

}  // namespace
}  // namespace qor::tool::testing
