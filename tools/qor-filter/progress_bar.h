// The progress bar on stderr, driven by the module's ProgressMonitor calls.
//
// One bar covers a whole run: each frame is one share of it, filled as the
// module advances through that frame's lines. It is drawn only when asked
// (stderr a terminal and no --quiet), and ends with the number of frames,
// the time taken and frames per second. On a terminal it is redrawn in
// place at most ten times a second, as wide as the terminal allows; on a
// terminal without cursor control (TERM=dumb or unset) it is a new line
// at most once a second, with no escape sequence.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "interface/host_records.h"

namespace qor::tool {

// One bar line for `fraction` (0..1) of the work, `done` of `frames` frames
// finished after `elapsedSeconds`, with the time remaining once it can be
// guessed, in fewer than `columns` characters (so the cursor never wraps):
// the bar shrinks first, then the time left goes, then the bar. Pure, so it
// can be checked as text.
std::string formatProgress(double fraction, int64_t done, int64_t frames, double elapsedSeconds,
                           int columns = 80);

// The width of the terminal on stderr: what the terminal says, else
// $COLUMNS, else 80.
int terminalColumns();

// The closing line: frames, seconds and frames per second.
std::string formatSummary(int64_t frames, double elapsedSeconds);

class ProgressBar {
public:
    // A bar over `frames` frames; draws nothing when `visible` is false.
    ProgressBar(int64_t frames, bool visible);

    // The ProgressMonitor of one frame: hand `record()` to the module.
    // Thread-compatible: one FrameProgress per frame and thread.
    class FrameProgress {
    public:
        explicit FrameProgress(ProgressBar& bar);
        ProgressMonitor* record() { return &monitor_; }
        // The frame is done (filtered, failed or skipped): fills its share.
        void done();

    private:
        static void begin(void* context, int32_t total);
        static void advance(void* context, int32_t amount);
        static void finish(void* context);
        void report(int64_t lines);

        ProgressBar& bar_;
        ProgressMonitor monitor_{};
        int64_t total_ = 0;
        int64_t lines_ = 0;
        int64_t reported_ = 0;  // share units already added to the bar
        bool done_ = false;
    };

    // Draws the closing line (when visible).
    void finish();
    // The share of the run done so far, 0..1, and the frames finished.
    double fraction() const { return double(units_.load()) / double(frames_ * kFrameUnits); }
    int64_t framesDone() const { return framesDone_.load(); }

private:
    friend class FrameProgress;
    // Each frame is worth this many units of the bar.
    static constexpr int64_t kFrameUnits = 1'000'000;
    void add(int64_t units, bool frameDone);
    void draw(bool force);

    const int64_t frames_;
    const bool visible_;
    const bool inPlace_;  // the terminal can return the cursor and clear a line
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<int64_t> units_{0};
    std::atomic<int64_t> framesDone_{0};
    std::mutex drawing_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace qor::tool
