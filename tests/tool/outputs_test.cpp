// Where the tool writes: stdout through a real pipe, never over an input
// unless --force, and an output folder checked before any frame is
// filtered.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

TEST(Outputs, StdoutTakesTheImageInTheFormatAsked) {
    ScratchDir dir;
    const Image source = randomToolImage(19, 13, 81, /*alpha=*/true);
    writeFixture(dir / "in.png", source);
    // The expected picture is computed once through the module, since the three ways of asking
    // should give the same colours.
    const Image expected = moduleResult(source, withEffect(2));
    // The input comes from stdin whether "-" is given or no input is named. PNG is the format when
    // none is asked for, and the format name may be in capitals. Each magic is the start of that
    // format's file.
    const struct {
        std::vector<std::string> args;
        const char* magic;
        const char* name;
    } cases[] = {
        {{"-", "-o", "-", "--effect", "sharpen"}, "\x89PNG", "out.png"},
        {{"-o", "-", "--format", "png", "--effect", "sharpen"}, "\x89PNG", "out.png"},
        {{"-", "-o", "-", "--format=PPM", "--effect", "sharpen"}, "P6\n", "out.ppm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runToolThroughPipes(c.args, dir.path(), fileBytes(dir / "in.png"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(c.magic, 0), 0u);
        // Binary mode keeps the bytes as they came from the pipe. They go to a file because
        // readBack takes a path, with the suffix of the format in use.
        std::ofstream(dir / c.name, std::ios::binary) << run.out;
        const Image out = readBack(dir / c.name);
        // Just the colours are compared, because PPM has no alpha channel.
        EXPECT_EQ(out.rgb, expected.rgb);
    }
    EXPECT_EQ(runTool({"in.png", "-o", "-", "--digest"}, dir.path()).status, 2);
    // Binary on a terminal helps nobody: -o - needs stdout redirected.
    const ToolRun terminal = runToolOnTerminal({"in.png", "-o", "-"}, dir.path(), 80, "xterm", true);
    EXPECT_EQ(terminal.status, 2);
    // On a terminal run the message is found in the captured terminal output, so this searches
    // there and not in err.
    EXPECT_NE(terminal.out.find("qor-filter: -o -: stdout is a terminal; redirect it or name a file"),
              std::string::npos)
        << terminal.out;
    // The letters of the PNG signature would show up if any of the image had been written before
    // the refusal.
    EXPECT_EQ(terminal.out.find("PNG"), std::string::npos);
}

TEST(Outputs, AnInputIsNeverReplacedWithoutForce) {
    ScratchDir dir;
    fs::create_directory(dir / "frames");
    const Image a = randomToolImage(8, 6, 91);
    writeFixture(dir / "a.png", a);
    writeFixture(dir / "frames/f1.png", a);
    writeFixture(dir / "frames/f2.png", a);
    // The link target is relative to the folder holding the link, so it leads to the a.png written
    // above.
    fs::create_symlink("a.png", dir / "link.png");
    // Serves as the reference for frames/f1.png too, as both files are written from the same
    // image.
    const std::string before = fileBytes(dir / "a.png");
    // The same file is reached by its own name, through a link and with a leading "./", so
    // comparing the typed names would miss two of these. In the folder case f1.png is named and
    // f2.png is counted as the "1 more".
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"a.png", "-o", "a.png"}, "qor-filter: a.png: would write over an input; give --force to replace it\n"},
        {{"a.png", "-o", "link.png"}, "qor-filter: link.png: would write over an input; give --force"},
        {{"./a.png", "-o", "a.png"}, "qor-filter: a.png: would write over an input"},
        {{"frames", "--out-dir", "frames"}, "qor-filter: frames/f1.png: would write over an input (and 1 more)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        // The exit status alone would not show whether the file had been touched before the
        // refusal.
        EXPECT_EQ(fileBytes(dir / "a.png"), before);
        EXPECT_EQ(fileBytes(dir / "frames/f1.png"), before);
    }
    const ToolRun forced = runTool({"a.png", "-o", "a.png", "--effect", "darken", "--force"}, dir.path());
    ASSERT_EQ(forced.status, 0) << forced.err;
    // The expected result comes from the image in memory, because by now the file holds the
    // filtered one.
    EXPECT_TRUE(samePixels(readBack(dir / "a.png"), moduleResult(a, withEffect(7))));
}

TEST(Outputs, AFolderThatCannotBeWrittenStopsTheRunBeforeAnyFrame) {
    ScratchDir dir;
    // Opens the scratch folder to all users so that the unprivileged run can use it and the
    // refusal comes from "locked". Root would not be held back by the permission bits.
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "in");
    for (int i = 0; i < 20; ++i) writeFixture(dir / ("in/f" + std::to_string(i) + ".png"), randomToolImage(4, 4, 1));
    fs::create_directory(dir / "locked");
    // Read and execute without write: the folder can be listed and entered, but no file can be
    // created in it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const ToolRun run = runToolUnprivileged({"in", "--out-dir", "locked", "--effect", "soften", "-q"}, dir.path());
    fs::permissions(dir / "locked", fs::perms::owner_all);
    // Status 1 marks a failure while running; mistakes on the command line give 2.
    EXPECT_EQ(run.status, 1);
    // Compares the whole of stderr, so 20 inputs must still produce one message and not one for
    // each frame.
    EXPECT_EQ(run.err, "qor-filter: locked: cannot write into the output folder: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

}  // namespace
}  // namespace qor::tool::testing
