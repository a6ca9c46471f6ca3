// The frame loop: the calls to the host in their fixed order. The pixels of a
// line are computed a tile at a time before their putPixel calls; that is the
// same as computing each just before its call, because fetchLine's values are
// those before filtering whatever putPixel stores.
#include "filter/process.h"

#include <algorithm>

#include "filter/dispatch.h"
#include "filter/kernel_selection.h"
#include "filter/line_window.h"
#include "filter/tile_calls.h"

namespace qor::filter {

namespace {

// Asks for the cache lines of one window line's `width` bytes ahead of the
// filter's reads. Each output line brings one window line no earlier line
// has read (the one below), and its bytes come from memory while the host's
// putPixel calls fill the caches with their own writes: asked for at the
// start of the line, most of them arrive while the first tile is filtered
// and its calls are made (docs/performance.md, "The window's new line asked
// for ahead"). A prefetch reads nothing and faults on nothing, and the
// addresses stay within the bytes the host gave.
void prefetchLine(const uint8_t* line, int32_t width) {
    constexpr int32_t kCacheLine = 64;
    for (int32_t x = 0; x < width; x += kCacheLine) __builtin_prefetch(line + x);
}

}  // namespace

void process(const FilterInstance& instance, const FrameAccess& frame, LinePath path) {
    const int32_t width = frame.width;
    const int32_t height = frame.height;
    if (ProgressMonitor* monitor = frame.progress) monitor->begin(monitor->context, height);

    const KernelChoice choice = selectKernel(instance);
    LinePlan plan;
    const LineFilter filterLine = lineFilterFor(choice, path, plan);

    // The host's callbacks are read once per frame: a callback may write any
    // memory, so a slot read per call would be loaded again after each one.
    const auto fetchLine = frame.fetchLine;
    const auto putPixel = frame.putPixel;
    const int32_t tilePixels = tileWidth(width);
    uint8_t tile[kTileStride * kTilePixels];
    // 32-bit counters: frames beyond 65,535 lines or columns are processed whole.
    for (int32_t y = 0; y < height; ++y) {
        const int32_t first = windowStart(y, height);
        LineWindow window;
        window.width = width;
        for (int p = 0; p < 3; ++p) {
            const int32_t line = windowIndex(first, p, height);
            for (int c = 0; c < 3; ++c) window.rows[p][c] = fetchLine(kRedChannel + c, line);
        }
        for (int c = 0; c < 3; ++c) prefetchLine(window.rows[2][c], width);
        for (int32_t x0 = 0, x1 = 0; x0 < width; x0 = x1) {
            x1 = x0 + std::min(tilePixels, width - x0);
            filterLine(plan, window, x0, x1, tile);
            putTile(putPixel, y, x0, x1, tile);
        }
        if (y % 10 == 0) {
            if (ProgressMonitor* monitor = frame.progress) monitor->advance(monitor->context, 10);
        }
    }
    if (ProgressMonitor* monitor = frame.progress) monitor->finish(monitor->context);
}

}  // namespace qor::filter
