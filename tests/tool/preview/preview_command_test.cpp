// `qor-filter preview` run as a user runs it: the address it prints, --open
// with a token that works once, --listen with its warning, a bad picture,
// and Ctrl-C, after which --save-settings holds what the page accepted.
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// Waits up to 20 s for `path` to hold a line matching `pattern`; returns
// the first group.
std::string waitFor(const fs::path& path, const std::regex& pattern) {
    for (int i = 0; i < 400; ++i) {
        std::smatch m;
        // The file is read afresh each round because another process is still writing to it.
        const std::string text = fileBytes(path);
        if (std::regex_search(text, m, pattern)) return m[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Records the failure without ending the test. The empty text then makes parse report a second
    // failure and return port 0.
    ADD_FAILURE() << path << " never matched; it holds: " << fileBytes(path);
    return "";
}

const std::regex kAddress(R"(open (http://[^\s]+))");

struct Address {
    std::string host;
    int port = 0;
    std::string token;
};

Address parse(const std::string& url) {
    std::smatch m;
    // regex_match has to cover the whole address, so anything after the 32 hex digits fails.
    const std::regex form(R"(http://([^:/]+):(\d+)/\?token=([0-9a-f]{32}))");
    if (!std::regex_match(url, m, form)) {
        ADD_FAILURE() << "not an address with a token: " << url;
        return {};
    }
    return {m[1], std::stoi(m[2]), m[3]};
}

TEST(PreviewCommand, OpensTheBrowserWithATokenThatWorksOnceAndStopsCleanlyOnCtrlC) {
    ScratchDir dir;
    writeFixture(dir / "p.ppm", randomToolImage(40, 30, 5));
    const fs::path browser = dir / "browser.sh";
    {
        std::ofstream script(browser);
        // A small shell script takes the browser's place: it writes its first argument, the
        // address to open, to a file. The block around the stream closes it, so the script is
        // complete before the tool can start it.
        script << "#!/bin/sh\necho \"$1\" > \"" << (dir / "opened").string() << "\"\n";
    }
    ::chmod(browser.c_str(), 0700);
    ::setenv("BROWSER", browser.c_str(), 1);
    // The tool inherits BROWSER at its start, so the test can remove the variable from its own
    // environment straight after. The tool runs in the background and is talked to over HTTP.
    const pid_t pid = startTool({"preview", "--open", "p.ppm", "--matrix", "0 0 0 0 2 0 0 0 0", "--divisor", "1",
                                 "--save-settings", "kept.qor"},
                                dir.path());
    ::unsetenv("BROWSER");
    const Address printed = parse(waitFor(dir / "tool.stdout", kAddress));
    const Address opened = parse(waitFor(dir / "opened", std::regex(R"((http://\S+))")));
    EXPECT_EQ(printed.host, "127.0.0.1");
    EXPECT_EQ(opened.port, printed.port);
    // The two tokens must differ because the opened one is used up by its first visit, while the
    // printed one goes on working.
    EXPECT_NE(opened.token, printed.token);
    EXPECT_EQ(fileBytes(dir / "tool.stderr"), "");

    httplib::Client client("127.0.0.1", printed.port);
    const std::string once = "/?token=" + opened.token;
    // The client neither follows redirects nor keeps cookies by default. The 303 is therefore
    // visible, and the repeated request arrives with nothing but the spent token.
    EXPECT_EQ(client.Get(once.c_str())->status, 303);
    EXPECT_EQ(client.Get(once.c_str())->status, 403);
    const std::string always = "/?token=" + printed.token;
    EXPECT_EQ(client.Get(always.c_str())->status, 303);
    EXPECT_EQ(client.Get(always.c_str())->status, 303);

    // The page accepts a divisor of 4 before the server is stopped.
    client.set_default_headers({{"Cookie", "qor_preview_" + std::to_string(printed.port) + "=" + printed.token}});
    // The values are the effect, three matrix rows and the divisor. Null leaves a row as it is, so
    // the matrix from the command line stays in place.
    const auto accepted = client.Post("/api/accept", R"({"values": [0, null, null, null, "4"]})", "application/json");
    ASSERT_EQ(accepted->status, 200) << accepted->body;

    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // Waiting for the exit also means that the output and the saved settings are complete when
    // they are read below.
    EXPECT_EQ(waitTool(pid), 0);
    EXPECT_NE(fileBytes(dir / "tool.stdout").find("stopped"), std::string::npos);
    // The record starts with the divisor and the effect, followed by the coefficients. The 4 was
    // accepted over HTTP in place of the command line's 1, and the 2 is the centre of the matrix
    // given at the start.
    EXPECT_EQ(fileBytes(dir / "kept.qor").substr(0, 20), std::string("4 0 0 0 0 0 2 0 0 0 ", 20));
}

TEST(PreviewCommand, ListeningBeyond127001Warns) {
    ScratchDir dir;
    // On Linux the whole 127.x.x.x range is loopback, so the warning can be tested without opening
    // a port to the network.
    const pid_t pid = startTool({"preview", "--listen", "127.0.0.2"}, dir.path());
    const Address printed = parse(waitFor(dir / "tool.stdout", kAddress));
    EXPECT_EQ(printed.host, "127.0.0.2");
    EXPECT_NE(fileBytes(dir / "tool.stderr").find("warning: listening on 127.0.0.2"), std::string::npos);
    httplib::Client client("127.0.0.2", printed.port);
    EXPECT_EQ(client.Get(("/?token=" + printed.token).c_str())->status, 303);
    // SIGTERM has to end the server as cleanly as Ctrl-C does.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitTool(pid), 0);
}

TEST(PreviewCommand, RefusesABadPictureOrPortBeforeServing) {
    ScratchDir dir;
    const ToolRun missing = runTool({"preview", "nothing.png"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.png"), std::string::npos) << missing.err;
    // An empty stdout shows that no address had been printed when the picture was refused.
    EXPECT_EQ(missing.out, "");
    // Ports end at 65535. This is a mistake on the command line and gives status 2, whereas an
    // unreadable picture gives 1.
    const ToolRun port = runTool({"preview", "--port", "70000"}, dir.path());
    EXPECT_EQ(port.status, 2);
    EXPECT_NE(port.err.find("--port"), std::string::npos) << port.err;
    writeFixture(dir / "big.ppm", randomToolImage(40, 30, 5));
    // 40 x 30 is 1200 pixels, over the limit of 1000.
    const ToolRun big = runTool({"preview", "--max-pixels", "1000", "big.ppm"}, dir.path());
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("big.ppm"), std::string::npos) << big.err;
}

}  // namespace
}  // namespace qor::tool::testing
