// --panel driven by piped answers: the module's own panel as the terminal
// shows it, items chosen by the start of their text, every change echoed,
// a zero divisor reported as the module stores it, and piped answers that
// are wrong or end early stopping what they would have spoiled.
#include <gtest/gtest.h>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// The settings in force after the panel, as `check` reports them. The
// panel opens on Soften over a user's kernel of nine ones and 9.
ToolRun panelThenCheck(const std::string& answers) {
    // The directory goes when this returns; the caller needs only the text held in the ToolRun.
    // The kernel run is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    ScratchDir dir;
    const ToolRun kernel =
        runTool({"--matrix", "1 1 1 1 1 1 1 1 1", "--divisor", "9", "--save-settings", "k.qor"}, dir.path());
    EXPECT_EQ(kernel.status, 0) << kernel.err;
    // The record brings the kernel and divisor 9, and --effect puts Soften over its effect. A test
    // that sees "effect 1 Soften" afterwards therefore knows that the panel changed nothing.
    return runTool({"check", "--panel", "--settings", "k.qor", "--effect", "soften"}, dir.path(), answers);
}

TEST(TerminalPanel, ShowsTheModulesPanelWithItsValuesTrimmed) {
    const ToolRun run = panelThenCheck("cancel\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("== Qor Image Processor ==\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1  Matrix Filter Effect:  [1] \"Soften\"\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0 \"(Use Matrix)\" | 1 \"Soften\" | 2 \"Sharpen\""), std::string::npos);
    EXPECT_NE(run.err.find("9 \"Median\"\n"), std::string::npos);
    // Three rows, each labelled as the module labels it, then the divisor.
    const std::string row = "Matrix:                1  1  1\n";
    // The three rows and the divisor are searched for as one string, so they must follow each
    // other in this order with no line between them.
    EXPECT_NE(run.err.find("2  " + row + "3  " + row + "4  " + row + "5  Matrix Divide Value:   9\n"),
              std::string::npos)
        << run.err;
}

// The answers show how loose the match is: case is ignored, "matrix" finds a later word of "(Use
// Matrix)", "alledges" matches without the space, and a bare number such as 7 is taken as the
// index.
TEST(TerminalPanel, AnItemIsChosenByItsIndexOrTheStartOfItsText) {
    const struct {
        const char* answer;
        const char* effect;  // the first line `check` prints after "ok"
    } cases[] = {
        {"matrix", "effect 0 (Use Matrix)"}, {"(use matrix)", "effect 0 (Use Matrix)"},
        {"USE", "effect 0 (Use Matrix)"},    {"soft", "effect 1 Soften"},
        {"sh", "effect 2 Sharpen"},          {"hor", "effect 4 Hor.Edges"},
        {"ver.edges", "effect 5 Ver.Edges"}, {"all edges", "effect 8 All Edges"},
        {"alledges", "effect 8 All Edges"},  {"Med", "effect 9 Median"},
        {"7", "effect 7 Darken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const ToolRun run = panelThenCheck(std::string("1 ") + c.answer + "\nok\n");
        ASSERT_EQ(run.status, 0) << run.err;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the output begins with the effect's line. The added line end stops a longer name from
        // passing.
        EXPECT_EQ(run.out.rfind(std::string(c.effect) + "\n", 0), 0u) << run.out;
    }
}

// Each echo is searched for with the line end before it, so it must start a line of its own. The
// zero is echoed as it was typed, with the stored value beside it; of the four divisors given, the
// last one, 2.5, is in force at the end.
TEST(TerminalPanel, EveryChangeIsEchoedAndAZeroDivisorIsSaidToBeStoredAsOne) {
    const ToolRun run = panelThenCheck("1 matrix\n3 -1 5 -1\n5 0\n5 -0\n5 nan\n5 2.5\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* echo :
         {"\n1  Matrix Filter Effect:  [0] \"(Use Matrix)\"\n", "\n3  Matrix:                -1  5  -1\n",
          "\n5  Matrix Divide Value:   0  (stored as 1)\n", "\n5  Matrix Divide Value:   -0  (stored as 1)\n",
          "\n5  Matrix Divide Value:   nan  (stored as 1)\n", "\n5  Matrix Divide Value:   2.5\n"})
        EXPECT_NE(run.err.find(echo), std::string::npos) << echo << "\n" << run.err;
    EXPECT_NE(run.out.find("divisor 2.5\n"), std::string::npos) << run.out;
    // Above, 2.5 replaced each zero before the panel was accepted. Here every zero is the last
    // divisor given, so `check` shows what was really stored: 1 in place of the 9 that the panel
    // opened with.
    for (const char* zero : {"0", "-0", "nan"}) {
        SCOPED_TRACE(zero);
        const ToolRun accepted = panelThenCheck(std::string("1 0\n5 ") + zero + "\nok\n");
        ASSERT_EQ(accepted.status, 0) << accepted.err;
        EXPECT_NE(accepted.out.find("divisor 1\n"), std::string::npos) << accepted.out;
    }
}

// Three ways to leave without accepting: an explicit cancel, answers that end after two edits, and
// no answers at all. Each must exit with 0, since dropping the panel is not an error.
TEST(TerminalPanel, CancelOrTheEndOfTheAnswersDropsEveryEditAndStoresNothing) {
    for (const char* answers : {"1 median\n5 3\ncancel\n", "1 median\n5 3\n", ""}) {
        SCOPED_TRACE(answers);
        const ToolRun run = panelThenCheck(answers);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("panel dropped"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.rfind("effect 1 Soften\n", 0), 0u) << run.out;

        // The same answers again with a record to save. The fresh directory holds no mine.qor
        // beforehand, so its absence afterwards shows that none was written.
        ScratchDir dir;
        const ToolRun save = runTool({"--panel", "--save-settings", "mine.qor"}, dir.path(), answers);
        EXPECT_EQ(save.status, 0) << save.err;
        EXPECT_NE(save.err.find("panel dropped: the settings stay as they were, and mine.qor is not written\n"),
                  std::string::npos)
            << save.err;
        EXPECT_FALSE(fs::exists(dir / "mine.qor"));
    }
}

// Seven answers are wrong, from "7 1" to "bogus"; the comment and the empty line are not counted.
// The run goes on to read "1 median" and "ok", which are valid, yet the earlier mistakes still
// keep the panel from being accepted.
TEST(TerminalPanel, PipedAnswersThatCannotBeUnderstoodSayWhyAndEndTheRun) {
    ScratchDir dir;
    writeFixture(dir / "in.png", randomToolImage(6, 5, 4));
    const ToolRun run = runTool({"in.png", "-o", "out.png", "--panel", "--save-settings", "s.qor"}, dir.path(),
                                "7 1\n1 blur\n1 10\n1 edges\n2 1 2\n5 x\nbogus\n# a comment\n\n1 median\nok\n");
    EXPECT_EQ(run.status, 1);
    // "edges" begins a word in three items, so the tool lists them instead of picking one. "1 10"
    // fails because the last index is 9, and "2 1 2" because a row needs three numbers.
    for (const char* reason : {"\"7 1\": not an answer", "\"1 blur\": no such item", "\"1 10\": no such item",
                               "\"1 edges\": more than one item starts so: \"Hor.Edges\" \"Ver.Edges\" \"All Edges\"",
                               "control 2 takes three numbers", "control 5 x: not a number", "\"bogus\": not an answer",
                               "qor-filter: --panel: 7 of the answers could not be understood (see above); nothing was "
                               "stored or filtered\n"})
        EXPECT_NE(run.err.find(reason), std::string::npos) << reason << "\n" << run.err;
    // Neither the frame nor the record may appear, although the last answers alone would have been
    // enough to make both.
    EXPECT_FALSE(fs::exists(dir / "out.png"));
    EXPECT_FALSE(fs::exists(dir / "s.qor"));
}

// Controls 2, 3 and 4 are the kernel's rows, so "3 -1 5 -1" fills the middle one: coefficients 3,
// 4 and 5.
TEST(TerminalPanel, TheReadmeExampleWorksAsPrinted) {
    ScratchDir dir;
    const ToolRun run =
        runTool({"--panel", "--save-settings", "mine.qor"}, dir.path(), "1 matrix\n3 -1 5 -1\n5 1\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("panel accepted\n"), std::string::npos) << run.err;
    const ToolRun show = runTool({"show", "mine.qor"}, dir.path());
    ASSERT_EQ(show.status, 0) << show.err;
    // The two spaces and the bracket after a coefficient pin down the whole number: "5  (" would
    // not match 5.5.
    for (const char* field : {"divisor:        1\n", "effect:         0 (Use Matrix)\n", "coefficient 3:  -1  (",
                              "coefficient 4:  5  (", "coefficient 5:  -1  ("})
        EXPECT_NE(show.out.find(field), std::string::npos) << field << "\n" << show.out;
}

// The expected frame comes from the default settings with only the effect set to 3, so the panel
// must have passed on Emboss and left the rest as it was.
TEST(TerminalPanel, TheFilteredFrameUsesThePanelsSettings) {
    ScratchDir dir;
    const Image source = randomToolImage(21, 14, 44);
    writeFixture(dir / "in.png", source);
    const ToolRun run = runTool({"in.png", "-o", "out.png", "--panel"}, dir.path(), "1 emboss\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(samePixels(readBack(dir / "out.png"), moduleResult(source, withEffect(3))));
}

}  // namespace
}  // namespace qor::tool::testing
