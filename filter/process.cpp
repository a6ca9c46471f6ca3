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
