// --panel driven by piped answers: the module's own panel as the terminal
// shows it, accepted, cancelled, and a zero divisor the module turns into 1.
#include <gtest/gtest.h>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// The settings in force after the panel, as `check` reports them.
// The panel opens on Soften over a user's kernel of nine ones and 9.
ToolRun panelThenCheck(const std::string& answers) {
    ScratchDir dir;
    const ToolRun kernel =
        runTool({"--matrix", "1 1 1 1 1 1 1 1 1", "--divisor", "9", "--save-settings", "k.qor"}, dir.path());
    EXPECT_EQ(kernel.status, 0) << kernel.err;
    return runTool({"check", "--panel", "--settings", "k.qor", "--effect", "soften"}, dir.path(), answers);
}

TEST(TerminalPanel, ShowsTheModulesPanelWithItsValues) {
    const ToolRun run = panelThenCheck("cancel\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("== Qor Image Processor ==\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1  Matrix Filter Effect:  [1] \" Soften \"\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0 \"(Use Matrix)\" | 1 \" Soften \" | 2 \" Sharpen \""), std::string::npos);
    EXPECT_NE(run.err.find("9 \" Median \"\n"), std::string::npos);
    // Three rows, each labelled as the module labels it, then the divisor.
    const std::string row = "Matrix:                1  1  1\n";
    EXPECT_NE(run.err.find("2  " + row + "3  " + row + "4  " + row + "5  Matrix Divide Value:   9\n"),
              std::string::npos)
        << run.err;
}

TEST(TerminalPanel, AcceptedAnswersBecomeTheSettingsInForce) {
    const ToolRun run = panelThenCheck("1 (use matrix)\n2 0 -1 0\n3 -1 5 -1\n4 0 -1 0\n5 1\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("panel accepted"), std::string::npos);
    EXPECT_NE(run.out.find("effect 0 (Use Matrix)\nkernel: 0 -1 0  / -1 5 -1  / 0 -1 0  divisor 1\n"),
              std::string::npos)
        << run.out;
}

TEST(TerminalPanel, CancelOrTheEndOfTheAnswersDropsEveryEdit) {
    for (const char* answers : {"1 median\n5 3\ncancel\n", "1 median\n5 3\n", ""}) {
        SCOPED_TRACE(answers);
        const ToolRun run = panelThenCheck(answers);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("panel dropped"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.rfind("effect 1 Soften\n", 0), 0u) << run.out;
    }
}

TEST(TerminalPanel, AnAcceptedZeroDivisorBecomesOne) {
    for (const char* zero : {"0", "-0", "nan"}) {
        SCOPED_TRACE(zero);
        const ToolRun run = panelThenCheck(std::string("1 0\n5 ") + zero + "\nok\n");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("divisor 1\n"), std::string::npos) << run.out;
    }
}

TEST(TerminalPanel, AnswersThatCannotBeUnderstoodSayWhyAndChangeNothing) {
    const ToolRun run = panelThenCheck("7 1\n1 blur\n1 10\n2 1 2\n5 x\nbogus\n# a comment\n\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* reason : {"\"7 1\": not an answer", "\"1 blur\": no such item", "\"1 10\": no such item",
                               "control 2 takes three numbers", "control 5 x: not a number", "\"bogus\": not an answer"})
        EXPECT_NE(run.err.find(reason), std::string::npos) << reason << "\n" << run.err;
    EXPECT_EQ(run.out.rfind("effect 1 Soften\nkernel: 0 1 0  / 1 1 1  / 0 1 0  divisor 5\n", 0), 0u) << run.out;
}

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
