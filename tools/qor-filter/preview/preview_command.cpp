// Ctrl-C: SIGINT, SIGTERM and SIGHUP are blocked in every thread (the server's
// threads inherit the mask) and one thread waits for them, so the server is
// stopped from an ordinary thread, never from inside a signal handler.
#include "tools/qor-filter/preview/preview_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tools/qor-filter/preview/picture_store.h"
#include "tools/qor-filter/preview/preview_server.h"
#include "tools/qor-filter/test_frame.h"
#include "tools/qor-filter/tool_error.h"

extern char** environ;

namespace qor::tool {

namespace {

// Starts the desktop's browser on `address`; says so when it cannot.
void openBrowser(const std::string& address) {
    const char* opener = std::getenv("BROWSER");
    if (!opener || !*opener) opener = "xdg-open";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    // The child must not inherit the blocked Ctrl-C.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string program = opener;
    std::string target = address;
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, opener, &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        std::fprintf(stderr, "qor-filter preview: could not start %s; open the address above yourself\n", opener);
        return;
    }
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
}

}  // namespace

int runPreview(ModuleSession& session, const PreviewOptions& options, FILE* out) {
    PictureStore pictures(options.maxPixels, options.maxUploadBytes);
    for (const std::string& path : options.pictures) pictures.addFile(path);
    if (options.pictures.empty()) pictures.addImage(renderTestFrame(), "test frame");

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A signal whose action is "ignore" is thrown away before sigwait can
    // take it, and a shell starts background jobs with SIGINT ignored: give
    // each a handler, which never runs while they are blocked.
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);

    PreviewServerOptions serverOptions;
    if (!options.listenAddress.empty()) serverOptions.listenAddress = options.listenAddress;
    serverOptions.port = options.port;
    serverOptions.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    PreviewServer server(session, pictures, serverOptions);

    if (serverOptions.listenAddress != "127.0.0.1")
        std::fprintf(stderr,
                     "qor-filter preview: warning: listening on %s, not 127.0.0.1 alone: anyone who can reach "
                     "it and learns the address below can use it, unencrypted\n",
                     serverOptions.listenAddress.c_str());
    std::fprintf(out, "qor-filter preview: open %s\n(Ctrl-C stops the server)\n", server.address().c_str());
    std::fflush(out);
    if (options.open) openBrowser(server.oneTimeAddress());

    std::atomic<bool> signalled{false};
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        do {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (!server.ended());
    });
    server.run();
    // A server that ended by itself (its socket failed) still has the
    // watcher waiting.
    if (!signalled) pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    std::fprintf(out, "qor-filter preview: stopped\n");
    return 0;
}

}  // namespace qor::tool
