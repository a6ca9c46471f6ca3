// The plain path: each pixel's window filled from the line table, then the
// convolution or the median selection, exactly in the defining order.
#include "filter/line_filter.h"
#include "filter/pixel_ops.h"

namespace qor::filter::scalar {

void filterLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const KernelChoice& choice = plan.choice;
    const int32_t width = window.width;
    for (int32_t x = x0; x < x1; ++x, out += kTileStride) {
        const int32_t start = windowStart(x, width);
        int32_t column[3];
        for (int q = 0; q < 3; ++q) column[q] = windowIndex(start, q, width);
        PixelWindow w;
        for (int p = 0; p < 3; ++p)
            for (int c = 0; c < 3; ++c)
                for (int q = 0; q < 3; ++q) w.value[c][p][q] = window.rows[p][c][column[q]];
        if (choice.median)
            medianPixel(w, out);
        else
            convolvePixel(choice.kernel, w, out);
    }
}

}  // namespace qor::filter::scalar
