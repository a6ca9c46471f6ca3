// qor-filter: runs the module file on images through the stand-in host.
//
// The order of a run: parse the command line, load the module, build the
// settings in force (a settings file through the module's own load, then the
// command-line fields, then the options panel), store them if asked, and
// filter: one file, a batch, or a gallery. Every failure is one line on
// stderr naming the file and the reason; nothing partial is left behind.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "standin/module_loader.h"
#include "tools/qor-filter/batch.h"
#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/gallery.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/inputs.h"
#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/kernel_check.h"
#include "tools/qor-filter/module_session.h"
#include "tools/qor-filter/options.h"
#include "tools/qor-filter/settings_file.h"
#include "tools/qor-filter/terminal_panel.h"
#include "tools/qor-filter/test_frame.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// Exit statuses: failures of files or frames, mistakes on the command line.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void printEffectList() {
    std::printf("index  name        kernel (rows y-1 / y / y+1)            divisor\n");
    for (int32_t e = 0; e < kEffectCount; ++e) {
        const EffectInfo& info = kEffects[e];
        const std::string name = e == kMatrixEffect ? "matrix" : info.name;
        std::printf("%5d  %-10s  ", e, name.c_str());
        if (e == kMatrixEffect) {
            std::printf("%-38s %s\n", "the user's --matrix", "the user's --divisor");
        } else if (e == kMedianEffect) {
            std::printf("%-38s %s\n", "median of the column medians, by luminance", "-");
        } else {
            std::string kernel;
            char text[16];
            for (int i = 0; i < 9; ++i) {
                std::snprintf(text, sizeof text, "%s%3g", i % 3 == 0 && i ? " /" : "", info.kernel[i]);
                kernel += text;
            }
            std::printf("%-38s %g\n", kernel.c_str(), info.divisor);
        }
    }
}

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

int reportFailures(const std::vector<FrameOutcome>& outcomes) {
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

int filterCommand(const Options& o, const ModuleSession& session) {
    const bool wantsFrames = !o.output.empty() || !o.outDir.empty() || !o.galleryDir.empty() || o.digest;
    if (!wantsFrames) {
        if (!o.saveSettingsFile.empty()) return 0;  // only the settings were asked for
        throw UsageError("nothing to write: give -o FILE, --out-dir DIR, --gallery DIR or --digest");
    }
    BatchSettings batch;
    batch.threads = o.threads > 0 ? o.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    batch.maxPixels = o.maxPixels;
    batch.digest = o.digest;
    batch.progress = !o.quiet && isatty(STDERR_FILENO);

    const std::vector<std::string> inputs = expandInputs(o.inputs);
    std::shared_ptr<const Image> testFrame;
    if (inputs.empty()) testFrame = std::make_shared<const Image>(renderTestFrame());

    if (!o.galleryDir.empty()) {
        std::shared_ptr<const Image> source =
            testFrame ? testFrame : std::make_shared<const Image>(readImage(inputs.front(), o.maxPixels));
        const std::string name = testFrame ? "test frame" : std::filesystem::path(inputs.front()).filename().string();
        const std::vector<FrameOutcome> outcomes = writeGallery(session, source, name, o.galleryDir, batch);
        if (o.digest)
            for (int32_t e = 0; e < kEffectCount; ++e)
                if (outcomes[size_t(e)].ok)
                    std::printf("%s  %s\n", outcomes[size_t(e)].digest.c_str(),
                                (std::filesystem::path(o.galleryDir) / galleryFileName(e)).c_str());
        return reportFailures(outcomes);
    }

    if (!o.output.empty()) {
        if (inputs.size() > 1) throw UsageError("-o: " + std::to_string(inputs.size()) + " inputs need --out-dir DIR");
        outputFormatFor(o.output);  // refuse an unknown format before any work
    }
    if (!o.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.outDir, ec);
        if (ec) throw fileError(o.outDir, "cannot make the output folder: " + ec.message());
    }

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
            throw fileError(job.output, "two inputs would both be written here");
        jobs.push_back(job);
    }
    const std::vector<FrameOutcome> outcomes = runBatch(session, jobs, batch);
    if (o.digest)
        for (size_t i = 0; i < jobs.size(); ++i)
            if (outcomes[i].ok)
                std::printf("%s  %s\n", outcomes[i].digest.c_str(),
                            (!jobs[i].output.empty() ? jobs[i].output
                             : jobs[i].source ? std::string("test frame")
                                              : jobs[i].input)
                                .c_str());
    return reportFailures(outcomes);
}

int run(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    if (o.command == Command::kHelp || o.command == Command::kVersion || o.command == Command::kCompletion) {
        std::fputs(o.text.c_str(), stdout);
        return 0;
    }
    if (o.command == Command::kList) {
        printEffectList();
        return 0;
    }
    ModuleSession session(o.modulePath.empty() ? standin::moduleBesideExecutable() : o.modulePath);

    if (o.command == Command::kShow) {
        session.loadRecord(readSettingsFile(o.showFile));
        std::fputs(describeSettings(session.fields()).c_str(), stdout);
        return 0;
    }
    applySettings(session, o);
    if (o.panel) {
        TerminalPanelUser user(stdin, stderr, isatty(STDIN_FILENO) != 0);
        const bool accepted = editInPanel(session, user);
        std::fprintf(stderr, accepted ? "panel accepted\n" : "panel dropped: the settings stay as they were\n");
    }
    // Ctrl-C is taken over only now: until here (the panel waiting for an
    // answer included) nothing has been written, and the default action of
    // ending the process at once loses nothing.
    installInterruptHandler();
    if (!o.saveSettingsFile.empty()) writeSettingsFile(o.saveSettingsFile, session.saveRecord());

    if (o.command == Command::kCheck) {
        std::unique_ptr<Image> image;
        if (!o.inputs.empty()) image = std::make_unique<Image>(readImage(o.inputs.front(), o.maxPixels));
        std::fputs(checkReport(session.fields(), image.get(), o.inputs.empty() ? "" : o.inputs.front()).c_str(),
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
        std::fprintf(stderr, "qor-filter: %s\n", e.what());
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qor-filter: out of memory\n");
        return kExitFailed;
    }
}
