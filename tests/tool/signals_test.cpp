// Ctrl-C, SIGTERM (timeout, a scheduler's kill) and SIGHUP part way through
// a batch: only whole outputs are left, no temporary, and the exit status
// is the shell's for that signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// The status is 128 plus the signal's number, as a shell reports it: SIGINT is 2, so 130; SIGTERM
// 15, so 143; SIGHUP 1, so 129.
struct SignalCase {
    int signal;
    const char* name;
    int status;
};

class SignalMidBatch : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalMidBatch, LeavesOnlyWholeOutputsAndNoTemporaries) {
    const SignalCase& c = GetParam();
    ScratchDir dir;
    fs::create_directory(dir / "in");
    // Enough work that the signal arrives part way.
    writeFixture(dir / "in/f000.ppm", randomToolImage(1200, 900, 5));
    // Links f001 to f119 all lead to the one real frame, so the batch has 120 inputs and a single
    // expected image serves for every output.
    for (int i = 1; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "in/f%03d.ppm", i);
        fs::create_symlink("f000.ppm", dir / name);
    }
    const pid_t pid = startTool({"in", "--out-dir", "out", "-j", "2", "--effect", "sharpen"}, dir.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With two jobs either of the first two frames may be finished first, so either one ends the
    // wait. Passing the deadline does not fail here: the signal is sent anyway and the checks
    // below decide.
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::exists(dir / "out/f000.ppm", ec) || fs::exists(dir / "out/f001.ppm", ec)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child has not been waited for yet, so its pid is still its own even if it has already
    // ended.
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(waitTool(pid), c.status);

    const Image expected = moduleResult(readBack(dir / "in/f000.ppm"), withEffect(2));
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ASSERT_EQ(name.find(".tmp-"), std::string::npos);
        EXPECT_TRUE(samePixels(readBack(entry.path()), expected));
        ++written;
    }
    // At least one output proves the signal came after work had begun, fewer than 120 that it came
    // before the end. The tool's message must give the same count as the directory.
    EXPECT_GE(written, 1u);
    EXPECT_LT(written, 120u);
    std::ifstream err(dir / "tool.stderr");
    const std::string message((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(message.find(std::string("interrupted by ") + c.name + ": " + std::to_string(written) +
                           " of 120 outputs written, no partial file left"),
              std::string::npos)
        << message;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidBatch,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT", 130}, SignalCase{SIGTERM, "SIGTERM", 143},
                                           SignalCase{SIGHUP, "SIGHUP", 129}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qor::tool::testing
