// Workers add their frames' shares to atomics; whichever thread moves the bar
// draws it, if no other thread is drawing and enough time has passed.
#include "tools/qor-filter/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::tool {

namespace {

// Turns the progress of many frames into one line of text and a closing summary. A FrameProgress
// converts the module's begin, advance and finish calls into share units and passes the bar just
// what is new since its last report; its done() tops the frame up to a full share. Each addition
// goes into shared atomic totals and, on a visible bar, tries a draw, which reads those totals
// back for formatProgress.
constexpr int kBarWidth = 30;

// Rounds before splitting into fields, so 59.6 seconds reads 1:00 and not 0:60. Negative times
// count as zero.
std::string clock(double seconds) {
    const long s = long(std::lround(std::max(0.0, seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string formatProgress(double fraction, int64_t done, int64_t frames, double elapsedSeconds, int columns) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    char text[96];
    std::snprintf(text, sizeof text, " %3d%%  %lld/%lld frames", int(fraction * 100), (long long)done,
                  (long long)frames);
    std::string counts = text;
    // The remaining time is guessed from the rate so far, once there is one.
    std::string left;
    if (fraction > 0.0 && fraction < 1.0 && elapsedSeconds > 0.5)
        left = "  " + clock(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
    const int room = std::max(columns - 1, 0);
    constexpr int kLeastBar = 8;
    // With counts of 18 characters and a time left of 11, 40 columns leave 39 - 2 - 29 = 8 for the
    // bar, just enough. At 39 columns the time left goes and the bar gets 18; at 28 columns 7
    // remain, so the counts stand alone.
    if (room - 2 - int(counts.size() + left.size()) < kLeastBar) left.clear();
    const int barWidth = std::min(kBarWidth, room - 2 - int(counts.size() + left.size()));
    if (barWidth < kLeastBar) {
        counts.erase(0, counts.find_first_not_of(' '));
        return counts.substr(0, size_t(room));
    }
    const int filled = int(fraction * barWidth);
    return "[" + std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), '.') + "]" + counts + left;
}

int terminalColumns() {
    struct winsize size {};
    // A terminal may report a width of 0, which is treated like a failed call.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return 80;
}

std::string formatSummary(int64_t frames, double elapsedSeconds) {
    char text[96];
    const double rate = elapsedSeconds > 0 ? double(frames) / elapsedSeconds : 0.0;
    std::snprintf(text, sizeof text, "%lld frame%s in %.2f s, %.1f frames/s", (long long)frames,
                  frames == 1 ? "" : "s", elapsedSeconds, rate);
    return text;
}

namespace {

bool terminalMovesTheCursor() {
    const char* term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

}  // namespace

// At least one frame is assumed, so fraction() has no zero divisor on an empty run.
ProgressBar::ProgressBar(int64_t frames, bool visible)
    : frames_(std::max<int64_t>(frames, 1)), visible_(visible), inPlace_(visible && terminalMovesTheCursor()) {}

ProgressBar::FrameProgress::FrameProgress(ProgressBar& bar) : bar_(bar) {
    // The record carries this object's address as context, so the object must stay in place while
    // the module uses the record.
    monitor_ = {this, begin, advance, finish};
}

// Leaves reported_ alone: if a frame begins again, its share grows only once the new pass gets
// beyond the old mark.
void ProgressBar::FrameProgress::begin(void* context, int32_t total) {
    auto* self = static_cast<FrameProgress*>(context);
    self->total_ = total;
    self->lines_ = 0;
}

void ProgressBar::FrameProgress::advance(void* context, int32_t amount) {
    auto* self = static_cast<FrameProgress*>(context);
    self->lines_ += amount;
    self->report(self->lines_);
}

void ProgressBar::FrameProgress::finish(void* context) {
    auto* self = static_cast<FrameProgress*>(context);
    self->report(self->total_);
}

void ProgressBar::FrameProgress::report(int64_t lines) {
    // The module advances in steps of ten lines, so the steps may add up to
    // more than the frame's height: the share is capped at the whole frame.
    if (total_ <= 0 || done_) return;
    // Multiplies before dividing to keep the fraction: 10 of 1080 lines give 9259 units. 64 bits
    // hold the product for any 32-bit total.
    const int64_t units = std::min(lines, total_) * kFrameUnits / total_;
    if (units > reported_) {
        bar_.add(units - reported_, false);
        reported_ = units;
    }
}

void ProgressBar::FrameProgress::done() {
    if (done_) return;
    done_ = true;
    // Adds whatever is missing, even the whole share when the module reported nothing, so a
    // finished frame is worth exactly kFrameUnits.
    bar_.add(kFrameUnits - reported_, true);
    reported_ = kFrameUnits;
}

void ProgressBar::add(int64_t units, bool frameDone) {
    units_ += units;
    if (frameDone) ++framesDone_;
    if (visible_) draw(false);
}

void ProgressBar::draw(bool force) {
    // A worker that finds another one drawing goes back to its frame instead of waiting. The lock
    // also guards lastDraw_, so the time check must come after it.
    std::unique_lock guard(drawing_, std::defer_lock);
    if (force)
        guard.lock();
    else if (!guard.try_lock())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(inPlace_ ? 100 : 1000)) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const std::string line = formatProgress(fraction(), framesDone(), frames_, elapsed, terminalColumns());
    if (inPlace_)
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!visible_) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (inPlace_) {
        // The forced draw waits for a draw in progress, but the summary is printed without the
        // lock, so call this after the workers have ended.
        draw(true);
        std::fprintf(stderr, "\r%s\033[K\n", formatSummary(framesDone_.load(), elapsed).c_str());
    } else {
        std::fprintf(stderr, "%s\n", formatSummary(framesDone_.load(), elapsed).c_str());
    }
    std::fflush(stderr);
}

}  // namespace qor::tool
