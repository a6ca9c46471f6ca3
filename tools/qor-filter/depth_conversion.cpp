// The colour processors are made once and shared: OpenImageIO's processors
// may be applied from many threads at once.
#include "tools/qor-filter/depth_conversion.h"

#include <OpenImageIO/color.h>

#include <algorithm>
#include <vector>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

OIIO::ColorProcessorHandle processor(const char* from, const char* to) {
    static OIIO::ColorConfig config;
    OIIO::ColorProcessorHandle p = config.createColorProcessor(from, to);
    if (!p) throw ToolError(std::string("OpenImageIO has no colour conversion from ") + from + " to " + to);
    return p;
}

}  // namespace

void encodeLinearToSrgb(float* rgb, size_t pixels) {
    static const OIIO::ColorProcessorHandle toSrgb = processor("linear", "sRGB");
    // A line's worth at a time: apply() takes int sizes.
    constexpr size_t kChunk = size_t(1) << 20;
    for (size_t done = 0; done < pixels; done += kChunk) {
        const size_t n = std::min(kChunk, pixels - done);
        toSrgb->apply(rgb + 3 * done, int(n), 1, 3, sizeof(float), 3 * sizeof(float), OIIO::AutoStride);
    }
}

const std::array<float, 256>& linearFromSrgbByte() {
    static const std::array<float, 256> table = [] {
        std::vector<float> rgb(3 * 256);
        for (int b = 0; b < 256; ++b) rgb[3 * b] = rgb[3 * b + 1] = rgb[3 * b + 2] = float(b) / 255.0f;
        const OIIO::ColorProcessorHandle toLinear = processor("sRGB", "linear");
        toLinear->apply(rgb.data(), 256, 1, 3, sizeof(float), 3 * sizeof(float), OIIO::AutoStride);
        std::array<float, 256> t{};
        for (int b = 0; b < 256; ++b) t[size_t(b)] = rgb[3 * b];
        return t;
    }();
    return table;
}

}  // namespace qor::tool
