// The worker pool: frames are taken by index from one atomic counter, each
// outcome lands in its own slot, and the calling thread only waits, watching
// for Ctrl-C.
#include "tools/qor-filter/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include "tools/qor-filter/digest.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/lean_frame.h"
#include "tools/qor-filter/output_file.h"
#include "tools/qor-filter/progress_bar.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

struct Shared {
    Shared(const ModuleSession& s, const std::vector<FrameJob>& j, const BatchSettings& b,
           std::vector<FrameOutcome>& o, ProgressBar& p)
        : session(s), jobs(j), settings(b), outcomes(o), bar(p) {}
    const ModuleSession& session;
    const std::vector<FrameJob>& jobs;
    const BatchSettings& settings;
    std::vector<FrameOutcome>& outcomes;
    ProgressBar& bar;
    std::atomic<size_t> next{0};
    std::atomic<int64_t> streamed{0};  // outputs written to stdout (files are counted by OutputFile)
    std::mutex lock;
    std::condition_variable workerDone;
    int running = 0;
};

std::string nameOf(const FrameJob& job) { return job.source ? std::string("test frame") : displayName(job.input); }

void runJob(Shared& shared, const FrameJob& job, standin::FilterInstanceHandle& instance, FrameOutcome& outcome,
            ProgressBar::FrameProgress& progress) {
    Image image = job.source ? *job.source : readImage(job.input, shared.settings.maxPixels);
    const std::vector<std::string>& read = readNotices(image);
    outcome.notices.assign(read.begin(), read.end());
    instance.copyFrom(shared.session.settings());
    if (job.effect) static_cast<filter::FilterInstance*>(instance.get())->effect = *job.effect;
    filterInPlace(shared.session.handlers(), instance.get(), image, progress.record());
    if (interrupted()) return;
    if (shared.settings.digest) outcome.digest = pixelDigest(image);
    if (!job.output.empty()) {
        if (!writeImage(job.output, image, job.format, shared.settings.write, &outcome.notices)) return;
        if (job.output == kStandardStream) ++shared.streamed;
    }
    if (job.keepResult) outcome.result = std::move(image);
    outcome.ok = true;
}

void worker(Shared& shared, standin::FilterInstanceHandle instance) {
    while (!interrupted()) {
        const size_t i = shared.next++;
        if (i >= shared.jobs.size()) break;
        const FrameJob& job = shared.jobs[i];
        FrameOutcome& outcome = shared.outcomes[i];
        ProgressBar::FrameProgress progress(shared.bar);
        try {
            runJob(shared, job, instance, outcome, progress);
        } catch (const ToolError& e) {
            outcome.error = e.what();
        } catch (const std::bad_alloc&) {
            outcome.error = nameOf(job) + ": out of memory";
        } catch (const std::exception& e) {
            outcome.error = nameOf(job) + ": " + e.what();
        }
        progress.done();
    }
    std::lock_guard guard(shared.lock);
    --shared.running;
    shared.workerDone.notify_all();
}

// On a signal the frames still being filtered are dropped (their threads
// are inside the module and cannot be stopped part way; no file of theirs
// is open yet), and the process ends at once.
// The count is taken from the output registry once it is closed to new
// outputs: a worker may have renamed its output and not yet counted it.
[[noreturn]] void stopInterrupted(int64_t committedBefore, int64_t streamed, size_t total) {
    abandonAllTemporaries();
    const int64_t written = committedOutputs() - committedBefore + streamed;
    exitInterrupted(std::to_string(written) + " of " + std::to_string(total) +
                    " outputs written, no partial file left");
}

}  // namespace

std::vector<FrameOutcome> runBatch(const ModuleSession& session, const std::vector<FrameJob>& jobs,
                                   const BatchSettings& settings) {
    std::vector<FrameOutcome> outcomes(jobs.size());
    ProgressBar bar(int64_t(jobs.size()), settings.progress);
    // Each worker's PNG deflate gets its share of the cores: all of them
    // for a single frame, one each when every core has a frame of its own.
    BatchSettings shares = settings;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::clamp<size_t>(size_t(std::max(settings.threads, 1)), 1, std::max<size_t>(jobs.size(), 1));
    if (shares.write.threads == 0) shares.write.threads = int(std::max<size_t>(1, cores / workers));
    Shared shared{session, jobs, shares, outcomes, bar};
    const int64_t committedBefore = committedOutputs();

    const size_t threads = workers;
    // The instances are made here, on the calling thread, so a module that
    // cannot create one fails the run before any frame is started.
    std::vector<standin::FilterInstanceHandle> instances;
    for (size_t t = 0; t < threads; ++t) instances.push_back(session.copyOfSettings());

    std::vector<std::thread> pool;
    shared.running = int(threads);
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker, std::ref(shared), std::move(instances[t]));

    {
        std::unique_lock guard(shared.lock);
        for (;;) {
            if (interrupted()) {
                guard.unlock();
                stopInterrupted(committedBefore, shared.streamed.load(), jobs.size());
            }
            if (shared.running == 0) break;
            shared.workerDone.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
    for (std::thread& t : pool) t.join();
    bar.finish();
    return outcomes;
}

}  // namespace qor::tool
