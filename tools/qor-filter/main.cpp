// qor-filter: runs the module file on images through the stand-in host.
//
// The order of a run: parse the command line, load the module, build the
// settings in force (a settings file through the module's own load, then the
// command-line fields, then the options panel), store them if asked, and
// filter: one file, a batch, or a gallery. Every failure is one line on
// stderr naming the file and the reason; nothing partial is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "standin/module_loader.h"
#include "tools/qor-filter/batch.h"
#include "tools/qor-filter/effect_list.h"
#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/gallery.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/inputs.h"
#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/kernel_check.h"
#include "tools/qor-filter/module_session.h"
#include "tools/qor-filter/options.h"
#include "tools/qor-filter/preview/preview_command.h"
#include "tools/qor-filter/output_file.h"
#include "tools/qor-filter/settings_file.h"
#include "tools/qor-filter/terminal_panel.h"
#include "tools/qor-filter/test_frame.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// Exit statuses: failures of files or frames, mistakes on the command line.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The settings in force: the record file through the module's load first,
// then each field given on the command line, written exactly.
void applySettings(ModuleSession& session, const Options& o) {
    if (!o.settingsFile.empty()) session.loadRecord(readSettingsFile(o.settingsFile));
    filter::FilterInstance& f = session.fields();
    if (o.matrix)
        for (int i = 0; i < 9; ++i) f.coefficients[i] = (*o.matrix)[size_t(i)];
    if (o.divisor) f.divisor = *o.divisor;
    if (o.effect)
        f.effect = *o.effect;
    else if (o.matrix || o.divisor)
        f.effect = kMatrixEffect;
}

// Each notice once per run, however many frames it applies to.
void reportNotices(const std::vector<FrameOutcome>& outcomes) {
    std::vector<std::pair<std::string, size_t>> notices;
    for (const FrameOutcome& o : outcomes)
        for (const std::string& n : std::set<std::string>(o.notices.begin(), o.notices.end())) {
            auto it = std::find_if(notices.begin(), notices.end(), [&](const auto& p) { return p.first == n; });
            if (it == notices.end()) notices.emplace_back(n, 1);
            else ++it->second;
        }
    for (const auto& [text, frames] : notices) {
        if (outcomes.size() > 1)
            std::fprintf(stderr, "qor-filter: note: %s (%zu of %zu frames)\n", text.c_str(), frames, outcomes.size());
        else
            std::fprintf(stderr, "qor-filter: note: %s\n", text.c_str());
    }
}

int reportFailures(const std::vector<FrameOutcome>& outcomes) {
    reportNotices(outcomes);
    std::vector<std::string> failures;
    for (const FrameOutcome& o : outcomes)
        if (!o.ok) failures.push_back(o.error);
    if (failures.empty()) return 0;
    if (outcomes.size() == 1) {
        std::fprintf(stderr, "qor-filter: %s\n", failures.front().c_str());
    } else {
        std::fprintf(stderr, "qor-filter: %zu of %zu frames failed:\n", failures.size(), outcomes.size());
        for (const std::string& f : failures) std::fprintf(stderr, "  %s\n", f.c_str());
    }
    return kExitFailed;
}

bool wantsFrames(const Options& o) {
    return !o.output.empty() || !o.outDir.empty() || !o.galleryDir.empty() || o.digest;
}

// What the filter command reads, settled before anything else happens: the
// test frame only when asked for, or when nothing is named and stdin is a
// terminal; otherwise stdin, so that a picture piped in is never ignored.
void settleInputs(Options& o) {
    if (o.command != Command::kFilter || !wantsFrames(o)) return;
    if (o.inputs.empty() && !o.testFrame) {
        if (isatty(STDIN_FILENO))
            o.testFrame = true;
        else
            o.inputs.push_back(kStandardStream);
    }
    const bool readsStdin = std::count(o.inputs.begin(), o.inputs.end(), kStandardStream) > 0;
    if (readsStdin && o.panel)
        throw UsageError("--panel: stdin holds the panel's answers and cannot also hold a picture; name an input "
                         "or give --test-frame");
    if (o.output == kStandardStream && isatty(STDOUT_FILENO))
        throw UsageError("-o -: stdout is a terminal; redirect it or name a file");
}

// An output that is one of the inputs (the same file, by any name) is
// refused unless --force: the batch would read a frame it had already
// replaced, or lose the source.
void refuseOverwritingInputs(const std::vector<FrameJob>& jobs) {
    std::set<std::pair<dev_t, ino_t>> inputs;
    struct stat st {};
    for (const FrameJob& job : jobs)
        if (!job.input.empty() && job.input != kStandardStream && ::stat(job.input.c_str(), &st) == 0)
            inputs.emplace(st.st_dev, st.st_ino);
    std::vector<std::string> clashes;
    for (const FrameJob& job : jobs)
        if (!job.output.empty() && job.output != kStandardStream && ::stat(job.output.c_str(), &st) == 0 &&
            inputs.count({st.st_dev, st.st_ino}))
            clashes.push_back(job.output);
    if (clashes.empty()) return;
    throw UsageError(clashes.front() + ": would write over an input" +
                     (clashes.size() > 1 ? " (and " + std::to_string(clashes.size() - 1) + " more)" : "") +
                     "; give --force to replace it");
}

// The folder an output goes to must take files before any frame is filtered.
void prepareOutputFolder(const Options& o) {
    std::string dir = o.outDir;
    if (!o.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.outDir, ec);
        if (ec) throw fileError(o.outDir, "cannot make the output folder: " + ec.message());
    } else if (!o.output.empty() && o.output != kStandardStream) {
        dir = std::filesystem::path(o.output).parent_path().string();
        std::error_code ec;
        if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) return;  // the write names the reason
    } else {
        return;
    }
    checkWritableFolder(dir);
}

// --shard K/N: the frames at K, K + N, K + 2N, ... of the expanded list.
std::vector<std::string> shardOf(const std::vector<std::string>& files, const Options& o) {
    std::vector<std::string> out;
    for (size_t i = size_t(o.shard); i < files.size(); i += size_t(o.shards)) out.push_back(files[i]);
    return out;
}

int filterCommand(const Options& o, const ModuleSession& session) {
    if (!wantsFrames(o)) {
        if (!o.saveSettingsFile.empty()) return 0;  // only the settings were asked for
        throw UsageError("nothing to write: give -o FILE, --out-dir DIR, --gallery DIR or --digest");
    }
    BatchSettings batch;
    batch.threads = o.threads > 0 ? o.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    batch.maxPixels = o.maxPixels;
    batch.digest = o.digest;
    batch.write.pngCompression = o.pngCompression;
    batch.progress = !o.quiet && isatty(STDERR_FILENO);

    const InputList expanded = expandInputs(o.inputs);
    for (const std::string& warning : expanded.warnings)
        std::fprintf(stderr, "qor-filter: warning: %s\n", warning.c_str());
    const std::vector<std::string> inputs = o.shards > 1 ? shardOf(expanded.files, o) : expanded.files;
    if (o.shards > 1 && inputs.empty()) {
        std::fprintf(stderr, "qor-filter: --shard %lld/%lld: no frame of the %zu listed falls to this shard\n",
                     (long long)o.shard, (long long)o.shards, expanded.files.size());
        return 0;
    }
    std::shared_ptr<const Image> testFrame;
    if (o.testFrame) testFrame = std::make_shared<const Image>(renderTestFrame());

    if (!o.galleryDir.empty()) {
        std::shared_ptr<const Image> source =
            testFrame ? testFrame : std::make_shared<const Image>(readImage(inputs.front(), o.maxPixels));
        const std::string name =
            testFrame ? "test frame" : std::filesystem::path(displayName(inputs.front())).filename().string();
        const std::vector<FrameOutcome> outcomes = writeGallery(session, source, name, o.galleryDir, batch);
        if (o.digest)
            for (size_t e = 0; e < outcomes.size(); ++e)
                if (outcomes[e].ok)
                    std::printf("%s  %s\n", outcomes[e].digest.c_str(),
                                (std::filesystem::path(o.galleryDir) / galleryFileName(int32_t(e))).c_str());
        return reportFailures(outcomes);
    }
    if (!o.output.empty() && inputs.size() > 1)
        throw UsageError("-o: " + std::to_string(inputs.size()) + " inputs need --out-dir DIR");

    std::vector<FrameJob> jobs;
    if (testFrame) {
        FrameJob job;
        job.source = testFrame;
        job.output = !o.output.empty() ? o.output : !o.outDir.empty() ? outputPathFor("test-frame.png", o.outDir) : "";
        jobs.push_back(job);
    }
    std::set<std::string> outputs;
    for (const std::string& input : inputs) {
        FrameJob job;
        job.input = input;
        job.output = !o.output.empty() ? o.output : !o.outDir.empty() ? outputPathFor(input, o.outDir) : "";
        if (!job.output.empty() && !outputs.insert(job.output).second)
            throw UsageError(job.output + ": two inputs would both be written here");
        jobs.push_back(job);
    }
    for (FrameJob& job : jobs)
        if (job.output == kStandardStream) job.format = o.format.empty() ? "png" : o.format;
    if (!o.force) refuseOverwritingInputs(jobs);
    prepareOutputFolder(o);

    const std::vector<FrameOutcome> outcomes = runBatch(session, jobs, batch);
    if (o.digest)
        for (size_t i = 0; i < jobs.size(); ++i)
            if (outcomes[i].ok)
                std::printf("%s  %s\n", outcomes[i].digest.c_str(),
                            (!jobs[i].output.empty() ? jobs[i].output
                             : jobs[i].source ? std::string("test frame")
                                              : displayName(jobs[i].input))
                                .c_str());
    return reportFailures(outcomes);
}

// The options panel on the terminal. Returns whether it was accepted; a
// dropped panel leaves the settings as they were and stores none. Piped
// answers that could not be understood end the run once they are over:
// the settings they leave are not the ones the script meant.
bool runPanel(ModuleSession& session, const Options& o) {
    const bool typed = isatty(STDIN_FILENO) != 0;
    TerminalPanelUser user(stdin, stderr, typed);
    const bool accepted = editInPanel(session, user);
    if (!typed && user.badAnswers() > 0)
        throw ToolError("--panel: " + std::to_string(user.badAnswers()) + " of the answers could not be understood "
                        "(see above); nothing was stored or filtered");
    if (accepted)
        std::fprintf(stderr, "panel accepted\n");
    else if (o.saveSettingsFile.empty())
        std::fprintf(stderr, "panel dropped: the settings stay as they were\n");
    else
        std::fprintf(stderr, "panel dropped: the settings stay as they were, and %s is not written\n",
                     o.saveSettingsFile.c_str());
    return accepted;
}

int run(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    if (o.command == Command::kHelp || o.command == Command::kVersion || o.command == Command::kCompletion) {
        std::fputs(o.text.c_str(), stdout);
        return 0;
    }
    if (o.command == Command::kList) {
        std::fputs(effectListing().c_str(), stdout);
        return 0;
    }
    settleInputs(o);
    ModuleSession session(o.modulePath.empty() ? standin::moduleBesideExecutable() : o.modulePath);

    if (o.command == Command::kShow) {
        session.loadRecord(readSettingsFile(o.showFile));
        std::fputs(describeSettings(session.fields()).c_str(), stdout);
        return 0;
    }
    applySettings(session, o);
    bool keepSettings = !o.saveSettingsFile.empty();
    if (o.panel) keepSettings &= runPanel(session, o);
    if (o.command == Command::kPreview) {
        // The server ends on Ctrl-C by itself, and --save-settings then
        // stores what the page last accepted.
        PreviewOptions preview;
        preview.pictures = o.inputs;
        preview.listenAddress = o.listenAddress;
        preview.port = o.port;
        preview.open = o.openBrowser;
        preview.maxPixels = o.maxPixels;
        preview.maxUploadBytes = size_t(o.maxUploadBytes);
        const int status = runPreview(session, preview, stdout);
        if (!o.saveSettingsFile.empty()) writeSettingsFile(o.saveSettingsFile, session.saveRecord());
        return status;
    }
    // Ctrl-C is taken over only now: until here (the panel waiting for an
    // answer included) nothing has been written, and the default action of
    // ending the process at once loses nothing.
    installInterruptHandler();
    if (keepSettings) writeSettingsFile(o.saveSettingsFile, session.saveRecord());

    if (o.command == Command::kCheck) {
        std::unique_ptr<Image> image;
        if (!o.inputs.empty()) image = std::make_unique<Image>(readImage(o.inputs.front(), o.maxPixels));
        std::fputs(
            checkReport(session.fields(), image.get(), o.inputs.empty() ? "" : displayName(o.inputs.front())).c_str(),
            stdout);
        return 0;
    }
    return filterCommand(o, session);
}

}  // namespace

}  // namespace qor::tool

int main(int argc, char** argv) {
    using namespace qor::tool;
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "qor-filter: %s\n", e.what());
        return kExitUsage;
    } catch (const ToolError& e) {
        // A signal that arrived after the batch (while a gallery's sheet was
        // written, say) ends the run as it would have during the batch.
        if (interrupted()) exitInterrupted("no partial file left");
        std::fprintf(stderr, "qor-filter: %s\n", e.what());
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qor-filter: out of memory\n");
        return kExitFailed;
    }
}
