// The tool runs in a child process with files for its stdin, stdout and
// stderr, so a test sees exactly what a user would.
#include "tests/tool/tool_harness.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <random>
#include <sstream>
#include <thread>

#include "standin/filter_server.h"
#include "standin/module_loader.h"
#include "tools/qor-filter/image_file.h"

namespace qor::tool::testing {

namespace {

// In a child process: runs `program` (the built tool unless a copy of it)
// with `args`; never returns.
[[noreturn]] void execTool(const std::vector<std::string>& args, const std::string& program = QOR_FILTER_PATH) {
    // The strings are copied because execv wants pointers to writable characters. `argv` must not
    // grow once `raw` points into it, and the list has to end with a null pointer.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffered output copied from
    // the test process, which exit would run and print a second time. 127 is the shell's status
    // for a command that cannot be run.
    _exit(127);
}

constexpr uid_t kNobody = 65534;

pid_t spawn(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& in, const fs::path& out,
            const fs::path& err, bool unprivileged = false, const std::string& program = QOR_FILTER_PATH) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The files are opened before the change of user and of directory, so the child needs no
        // rights to them afterwards, and relative paths still count from the test's own directory.
        const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                  e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0) _exit(127);
        // The group goes first: once the user is no longer root, setgid would be refused. A test
        // run that is not root has nothing to give up and keeps its own user.
        if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(127);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        execTool(args, program);
    }
    return pid;
}

}  // namespace

// The input is complete on disk before the tool starts, as the unnamed stream closes at the end of
// its statement. The outputs are read only after the child has ended.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input) {
    ScratchDir io;
    std::ofstream(io / "stdin", std::ios::binary) << input;
    ToolRun run;
    run.status = waitTool(spawn(args, cwd, io / "stdin", io / "stdout", io / "stderr"));
    run.out = fileBytes(io / "stdout");
    run.err = fileBytes(io / "stderr");
    return run;
}

ToolRun runToolThroughPipes(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input) {
    ScratchDir io;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    const fs::path errPath = io / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(e, 2);
        // After dup2 the child needs only descriptors 0 to 2. If it kept in[1], it would hold its
        // own stdin open for writing and never see the end of the input.
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execTool(args);
    }
    // The parent gives up the child's ends as well: with out[1] still open here, the read loop
    // below would never reach the end of the output.
    close(in[0]);
    close(out[1]);
    // The input is fed from a thread while the output is read here, so that
    // neither pipe can fill up and stall the other.
    std::thread feeder([fd = in[1], &input] {
        // A tool that stops reading early makes write fail, which ends the loop, instead of
        // killing the test process. The setting holds for the whole process, not just this thread,
        // and is not undone.
        signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        // Closing the pipe is what tells the tool that its input has ended.
        close(fd);
    });
    ToolRun run;
    char block[65536];
    for (ssize_t n; (n = read(out[0], block, sizeof block)) > 0;) run.out.append(block, size_t(n));
    close(out[0]);
    feeder.join();
    // The wait comes after the output is drained: a tool blocked on a full pipe would never exit.
    run.status = waitTool(pid);
    run.err = fileBytes(errPath);
    return run;
}

ToolRun runToolUnprivileged(const std::vector<std::string>& args, const fs::path& cwd) {
    ScratchDir io;
    // mkdtemp makes the directory for its owner alone; without this the other user could not reach
    // the copies inside.
    fs::permissions(io.path(), fs::perms::all);
    std::ofstream(io / "stdin").close();
    // The build tree may sit where "nobody" cannot reach (under /root, say):
    // the tool and the module file beside it run from a copy that it can.
    const fs::path tool(QOR_FILTER_PATH);
    fs::copy_file(tool, io / tool.filename());
    fs::copy_file(tool.parent_path() / "qor_imageproc.p", io / "qor_imageproc.p");
    ToolRun run;
    run.status =
        waitTool(spawn(args, cwd, io / "stdin", io / "stdout", io / "stderr", true, (io / tool.filename()).string()));
    run.out = fileBytes(io / "stdout");
    run.err = fileBytes(io / "stderr");
    return run;
}

ToolRun runToolOnTerminal(const std::vector<std::string>& args, const fs::path& cwd, int columns, const char* term,
                          bool stdoutToo) {
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_col = (unsigned short)columns;
    size.ws_row = 24;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        // Stdin is never the terminal here, and stdout is only on request, so by default what the
        // test reads back is stderr alone.
        dup2(stdoutToo ? slave : null, 1);
        dup2(slave, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("TERM", term, 1);
        execTool(args);
    }
    // While the parent holds this end open, reading from the master would block instead of failing
    // once the tool has gone.
    close(slave);
    ToolRun run;
    char block[4096];
    // The output is read while the tool runs, because a terminal buffers little and a full one
    // would stall the tool before waitTool could return.
    for (;;) {
        const ssize_t n = read(master, block, sizeof block);
        if (n > 0)
            run.out.append(block, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO once the tool has closed its end
    }
    close(master);
    run.status = waitTool(pid);
    return run;
}

// The outputs go to `cwd`, so they outlast this call and the test can read them later. The caller
// must pass the pid to waitTool.
pid_t startTool(const std::vector<std::string>& args, const fs::path& cwd) {
    return spawn(args, cwd, "/dev/null", cwd / "tool.stdout", cwd / "tool.stderr");
}

// A failed fork gives -1 here too. A child that exits with 143 and one killed by SIGTERM (128 +
// 15) return the same number.
int waitTool(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // path afterwards.
    std::string pattern = (fs::temp_directory_path() / "qor-tool-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error code keeps remove_all from throwing out of a destructor; a failed removal is
    // ignored.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path_)) out.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets a test compare the names with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same image
// everywhere. Colours are drawn before alpha, so asking for alpha leaves them unchanged.
Image randomToolImage(int32_t width, int32_t height, uint32_t seed, bool alpha) {
    Image image = blankImage(width, height);
    std::mt19937 random(seed);
    for (uint8_t& v : image.rgb) v = uint8_t(random() >> 24);
    if (alpha) {
        image.alpha.resize(size_t(width) * size_t(height));
        for (uint8_t& v : image.alpha) v = uint8_t(random() >> 24);
    }
    return image;
}

Image uniformToolImage(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    Image image = blankImage(width, height);
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = r;
        image.rgb[i + 1] = g;
        image.rgb[i + 2] = b;
    }
    return image;
}

// The module is loaded on the first call and kept for later ones. The server is built after it and
// so destroyed before it. Only the colours are processed: the alpha is the source's own.
Image moduleResult(const Image& source, const filter::FilterInstance& settings) {
    static standin::LoadedModule module(standin::moduleBesideExecutable());
    static standin::FilterServer server(module);
    standin::FilterInstanceHandle instance = server.create();
    *static_cast<filter::FilterInstance*>(instance.get()) = settings;
    standin::RgbImage rgb(source.width, source.height);
    rgb.pixels = source.rgb;
    Image out = source;
    out.rgb = instance.process(rgb).pixels;
    return out;
}

filter::FilterInstance withEffect(int32_t effect) {
    filter::FilterInstance f = filter::kDefaultInstance;
    f.effect = effect;
    return f;
}

// A failed ASSERT returns only from this function; the calling test records the failure and runs
// on.
void writeFixture(const fs::path& path, const Image& image) { ASSERT_TRUE(writeImage(path.string(), image)); }

Image readBack(const fs::path& path) { return readImage(path.string(), int64_t(1) << 40); }

// A file that is missing gives an empty string, the same as an empty file.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An image without alpha differs from one with an alpha plane, even a fully opaque one, since the
// vectors' lengths are compared too.
bool samePixels(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb && a.alpha == b.alpha;
}

}  // namespace qor::tool::testing
