// What the tool reads: a picture piped in (never ignored), the test frame
// only when asked for, folders and patterns that give nothing to read or
// skip some of what they hold, and one batch split into shards.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// The same PNG bytes go in by pipe twice, and each output is compared with what the module itself
// computes from the unencoded image, so decoding stdin, filtering and writing are checked end to
// end.
TEST(Inputs, APicturePipedInIsTheInput) {
    ScratchDir dir;
    const Image rose = randomToolImage(23, 17, 71);
    writeFixture(dir / "rose.png", rose);
    const std::string bytes = fileBytes(dir / "rose.png");
    // `cat rose.png | qor-filter -o out.png` and the same with "-" named.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "a.png", "--effect", "emboss"}, {"-", "-o", "b.png", "--effect", "emboss"}}) {
        SCOPED_TRACE(args.front());
        const ToolRun run = runToolThroughPipes(args, dir.path(), bytes);
        // Stops the test here because the comparisons below read back the files these runs write.
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The command line names the effect "emboss" while the module takes index 3, so this also ties
    // the name to the index.
    EXPECT_TRUE(samePixels(readBack(dir / "a.png"), moduleResult(rose, withEffect(3))));
    EXPECT_TRUE(samePixels(readBack(dir / "b.png"), moduleResult(rose, withEffect(3))));
    // An endless stream is cut off at what no image within the limit needs.
    const ToolRun flood = runToolThroughPipes({"-", "--digest", "--max-pixels", "1000"}, dir.path(),
                                              std::string(size_t(3) << 20, '\0'));
    // The 3 MiB of zeros are no image either, yet the expected message is about the byte count:
    // the limit has to be reported ahead of any decoding error.
    EXPECT_EQ(flood.status, 1);
    EXPECT_EQ(flood.err, "qor-filter: stdin: more bytes than any image within the limit of 1000 pixels\n");
}

TEST(Inputs, TheTestFrameOnlyWhenAskedForAndStdinNeverIgnored) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        // In this table 1 goes with input that was read and found empty, 2 with arguments that are
        // refused.
        int status;
        const char* message;
    };
    const Case cases[] = {
        // stdin is an empty file here, not a terminal: it is the input.
        {{"-o", "out.png"}, 1, "qor-filter: stdin: empty, not an image\n"},
        {{"--gallery", "g"}, 1, "qor-filter: stdin: empty, not an image\n"},
        {{"-", "-", "--digest"}, 2, "qor-filter: -: stdin can be read only once\n"},
        {{"--test-frame", "a.png", "-o", "out.png"}, 2, "qor-filter: --test-frame: takes the place of INPUT"},
        {{"--panel", "-o", "out.png"}, 2, "qor-filter: --panel: stdin holds the panel's answers"},
        {{"-", "--out-dir", "o"}, 2, "qor-filter: -: stdin has no name to write under"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // stderr begins with the message and lets further text follow it.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        // A refused run must leave nothing behind, not even a partial output. The cases share one
        // folder, so a file left by one fails those after it too.
        EXPECT_EQ(dir.names(), std::vector<std::string>{});
    }
    // The first case above fails with this same -o form on the empty stdin; asking for the frame
    // is what makes the run succeed.
    const ToolRun frame = runTool({"--test-frame", "-o", "frame.png"}, dir.path());
    ASSERT_EQ(frame.status, 0) << frame.err;
    EXPECT_EQ(readBack(dir / "frame.png").width, 640);
}

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders must exist first, as opening an ofstream does not create missing parents and
        // would fail without a word.
        for (const char* sub : {"empty", "unreadable", "mixed", "seq"}) fs::create_directory(dir / sub);
        for (const char* name : {"unreadable/a.xcf", "unreadable/notes.txt", "mixed/b.psd"})
            std::ofstream(dir / name) << "x";
        // A folder inside the input counts among the skipped entries and is listed with a trailing
        // slash, which makes three for "unreadable".
        fs::create_directory(dir / "unreadable/sub");
        writeFixture(dir / "mixed/a.png", randomToolImage(5, 4, 1));
        // Numbers 1, 2, 5 and 9 leave one gap of two frames and one of three, reported as 3-4 and
        // 6-8.
        for (const char* name : {"seq/s_0001.png", "seq/s_0002.png", "seq/s_0005.png", "seq/s_0009.png"})
            writeFixture(dir / name, randomToolImage(5, 4, 2));
    }
    ScratchDir dir;
};

TEST_F(Folders, NothingToReadIsAnErrorAndWhatWasSkippedIsSaid) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
        // Names must be listed in sorted order, since the names found are sorted before the
        // comparison.
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{"empty", "--out-dir", "out"}, 1, "qor-filter: empty: an empty folder, no frame to read\n", {}},
        {{"unreadable", "--out-dir", "out"}, 1,
         "qor-filter: unreadable: no frame to read: 3 entries skipped (not named as an image file): "
         "a.xcf, notes.txt, sub/\n",
         {}},
        {{"mixed", "--out-dir", "out"}, 0,
         "qor-filter: warning: mixed: 1 entries skipped (not named as an image file): b.psd\n",
         {"a.png"}},
        {{"seq/s_%04d.png", "--out-dir", "out"}, 0,
         "qor-filter: warning: seq/s_%04d.png: frames missing from 1 to 9: 3-4, 6-8\n",
         {"s_0001.png", "s_0002.png", "s_0005.png", "s_0009.png"}},
        {{"seq/t_%04d.png", "--out-dir", "out"}, 1, "qor-filter: seq/t_%04d.png: no file matches the frame pattern\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Clears the previous case's frames, which would otherwise be counted as written by this
        // one. Nothing happens if the folder is absent.
        fs::remove_all(dir / "out");
        const ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        // The whole of stderr is compared, so an extra warning fails the case as well.
        EXPECT_EQ(run.err, c.says);
        std::vector<std::string> written;
        // Iterating over a missing folder throws, and a failed run may not have created it; that
        // counts as nothing written.
        if (fs::exists(dir / "out"))
            for (const auto& entry : fs::directory_iterator(dir / "out")) written.push_back(entry.path().filename());
        // Directory iteration has no defined order.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
    }
}

TEST(Inputs, ShardsWriteEveryFrameExactlyOnce) {
    ScratchDir dir;
    fs::create_directory(dir / "in");
    // Starting at 100 keeps all the numbers three digits wide, so f100 to f110 sort by name in the
    // same order as by number.
    for (int i = 0; i < 11; ++i)
        writeFixture(dir / ("in/f" + std::to_string(100 + i) + ".png"), randomToolImage(6, 5, uint32_t(i)));
    constexpr int kShards = 4;
    // Counts each file name over all the shard runs: a frame taken by two shards shows as 2, a
    // frame taken by none is missing from the map.
    std::map<std::string, int> times;
    for (int k = 0; k < kShards; ++k) {
        const std::string shard = std::to_string(k) + "/" + std::to_string(kShards);
        SCOPED_TRACE(shard);
        const ToolRun run = runTool({"in", "--shard", shard, "--out-dir", "out", "--digest", "-j2"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream lines(run.out);
        // Output is read as pairs of digest and name split at whitespace, which works because no
        // path here holds a space.
        for (std::string digest, name; lines >> digest >> name;) ++times[fs::path(name).filename()];
    }
    ASSERT_EQ(times.size(), 11u);
    for (const auto& [name, count] : times) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_TRUE(fs::exists(dir / "out" / name)) << name;
    }
    // Frames fall to shards by their place in the sorted list.
    const ToolRun second = runTool({"in", "--shard=1/4", "--digest"}, dir.path());
    // Counting from 0, shard 1 of 4 takes places 1, 5 and 9 of the 11 frames, hence f101, f105 and
    // f109.
    EXPECT_NE(second.out.find("in/f101.png\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("in/f105.png\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("in/f109.png\n"), std::string::npos) << second.out;
    // Exactly three lines rules out frames beyond those just found.
    EXPECT_EQ(std::count(second.out.begin(), second.out.end(), '\n'), 3) << second.out;

    // More shards than frames: the shards left over have nothing to do.
    const ToolRun idle = runTool({"in", "--shard", "11/12", "--digest"}, dir.path());
    // Places run from 0 to 10, so shard 11 of 12 gets none. That is a success with a note on
    // stderr, so a batch split too finely does not fail.
    EXPECT_EQ(idle.status, 0);
    EXPECT_EQ(idle.out, "");
    EXPECT_NE(idle.err.find("no frame of the 11 listed falls to this shard"), std::string::npos) << idle.err;
    // Shard numbers run from 0 to one below the count, so 4/4 is already out of range. With "-1/4"
    // the message must still quote it as the value of --shard, not treat it as another option.
    for (const char* bad : {"4/4", "1", "-1/4", "1/0", "a/b"}) {
        SCOPED_TRACE(bad);
        const ToolRun run = runTool({"in", "--shard", bad, "--digest"}, dir.path());
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.rfind(std::string("qor-filter: --shard ") + bad, 0), 0u) << run.err;
    }
    // 0/2 is a valid shard, so the refusal comes from combining it with a single input file and
    // -o.
    EXPECT_EQ(runTool({"in/f100.png", "--shard", "0/2", "-o", "x.png"}, dir.path()).status, 2);
}

}  // namespace
}  // namespace qor::tool::testing
