// What the tool's tests share: running the built qor-filter as a user would
// (its own process, arguments, stdin, a working folder), scratch folders,
// and the module's own result over the same pixels through the stand-in host,
// to compare the tool's output with.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "standin/rgb_image.h"
#include "tools/qor-filter/image.h"

namespace qor::tool::testing {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // stdout
    std::string err;  // stderr
};

// Runs the built tool with `args` in `cwd`, `input` on its stdin, and waits.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input = "");
// The same as the unprivileged user "nobody" when the tests run as root (so
// that a read-only folder is one to its writer too); as this user otherwise.
// `cwd` and what the tool reads must be open to others.
ToolRun runToolUnprivileged(const std::vector<std::string>& args, const fs::path& cwd);
// Runs the built tool with a real pipe on its stdin (fed with `input`) and
// another on its stdout, as in `cat in.png | qor-filter - -o - | ...`.
ToolRun runToolThroughPipes(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input);
// Runs the built tool with stderr, and stdout too when `stdoutToo`, on a
// pseudo-terminal of `columns` columns, TERM set to `term` and stdin
// /dev/null. `out` holds what the terminal received; `err` stays empty.
ToolRun runToolOnTerminal(const std::vector<std::string>& args, const fs::path& cwd, int columns, const char* term,
                          bool stdoutToo = false);
// Starts the tool without waiting; its output goes to files in `cwd`.
pid_t startTool(const std::vector<std::string>& args, const fs::path& cwd);
// Waits for a started tool; returns its exit status, or 128 + signal.
int waitTool(pid_t pid);

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Names in the folder (not recursive), sorted.
    std::vector<std::string> names() const;

private:
    fs::path path_;
};

// A reproducible image of random bytes, with alpha when asked.
Image randomToolImage(int32_t width, int32_t height, uint32_t seed, bool alpha = false);
// Every pixel the same colour.
Image uniformToolImage(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);

// The module's own result for `source` with `settings`, through the
// stand-in host's recording frame host (not the tool's lean one).
Image moduleResult(const Image& source, const filter::FilterInstance& settings);
// A fresh instance's defaults with the given effect.
filter::FilterInstance withEffect(int32_t effect);

// Writes `image` with the tool's own writer; the test fails if it cannot.
void writeFixture(const fs::path& path, const Image& image);
// Reads with the tool's own reader (no pixel limit to speak of).
Image readBack(const fs::path& path);

// The whole content of a file; empty when it cannot be read.
std::string fileBytes(const fs::path& path);

bool samePixels(const Image& a, const Image& b);

}  // namespace qor::tool::testing
