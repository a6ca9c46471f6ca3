// The plain median selection of a line: each pixel's window filled from the
// line table, then medianPixel, exactly in the defining order.
#include "filter/median_scalar.h"

#include "filter/line_filters.h"

namespace qor::filter::scalar {

void medianLine(const LinePlan&, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    for (int32_t x = x0; x < x1; ++x, out += kTileStride) medianPixel(pixelWindowAt(window, x), out);
}

}  // namespace qor::filter::scalar
