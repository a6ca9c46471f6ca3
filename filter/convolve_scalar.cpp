// The plain convolution of a line: each pixel's window filled from the line
// table, then convolvePixel, exactly in the defining order.
#include "filter/convolve_scalar.h"

#include "filter/line_filters.h"

namespace qor::filter::scalar {

void convolveLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const ActiveKernel& kernel = plan.choice.kernel;
    for (int32_t x = x0; x < x1; ++x, out += kTileStride) convolvePixel(kernel, pixelWindowAt(window, x), out);
}

}  // namespace qor::filter::scalar
