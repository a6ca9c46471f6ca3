// Fuzzes the frame filter: a frame, an instance and the host's choices, all
// decoded from one input, filtered by every line path this build and CPU
// run over the checking stand-in frame host.
//
// The host's choices come from the input's tail, so mutating the pixels and
// mutating the options stay independent. Read backwards from the last byte:
//
//   flags     1 byte   bit 0 hand over a ProgressMonitor; bits 1-2 the shape
//                      (0, 1 up to 70 x 70; 2 very wide; 3 very tall); bit 3
//                      negate the width, bit 4 negate the height (a negated
//                      255 becomes INT32_MIN)
//   width     1 byte
//   height    1 byte
//   effect    4 bytes  any 32-bit effect index, little-endian
//   divisor   8 bytes  raw IEEE bits: NaN, infinities, subnormals all reach it
//   kernel    9 x 8 bytes, raw IEEE bits, coefficient 0 first
//
// A tail cut short reads as zero bytes. What is left before the tail are the
// pixels, R, G, B interleaved, repeated to fill the frame.
//
// Every run must: stay inside the frame (FrameHost counts any fetchLine of a
// line or channel outside it and any putPixel outside it, and serves each
// line in an allocation of exactly `width` bytes for AddressSanitizer), write
// each pixel exactly once in order, keep the call order a host relies on,
// leave the instance untouched, and give the scalar path's bytes on every
// path.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "filter/filter_instance.h"
#include "filter/process.h"
#include "fuzz/fuzz_input.h"
#include "standin/frame_host.h"
#include "standin/rgb_image.h"

namespace {

using qor::FrameAccess;
using qor::filter::FilterInstance;
using qor::filter::LinePath;
using qor::standin::FrameCall;
using qor::standin::FrameHost;
using qor::standin::FrameOptions;
using qor::standin::RgbImage;

void require(bool ok, const char* what) { qor::fuzz::require(ok, "process_fuzz", what); }

struct Case {
    bool monitor;
    int32_t width, height;
    FilterInstance instance;
};

// The negated size; a size byte of 255 stands for the most negative size.
int32_t negated(int32_t size, uint8_t raw) {
    return raw == 255 ? std::numeric_limits<int32_t>::min() : -size;
}

Case decode(qor::fuzz::InputReader& in) {
    Case c{};
    const uint8_t flags = in.tailByte();
    const uint8_t w = in.tailByte(), h = in.tailByte();
    c.monitor = flags & 1;
    switch ((flags >> 1) & 3) {
        case 2:  // wide: across many 256-pixel tiles, one to three lines
            c.width = 250 + 8 * w;
            c.height = 1 + h % 3;
            break;
        case 3:  // tall
            c.width = 1 + w % 3;
            c.height = 250 + 8 * h;
            break;
        default:
            c.width = w % 71;
            c.height = h % 71;
    }
    if (flags & 8) c.width = negated(c.width, w);
    if (flags & 16) c.height = negated(c.height, h);
    in.tail(c.instance.effect);
    in.tail(c.instance.divisor);
    for (double& k : c.instance.coefficients) in.tail(k);
    return c;
}

RgbImage frameFrom(const uint8_t* pixels, size_t count, int32_t width, int32_t height) {
    RgbImage image(width > 0 ? width : 0, height > 0 ? height : 0);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = count ? pixels[i % count] : uint8_t(i * 37);
    return image;
}

// The calls a host relies on: begin first, finish last, then per line nine
// fetches (red, green, blue, three times) before any of its pixels, the
// line's pixels, and an advance of 10 right after every line whose index is a
// multiple of 10.
void checkCallOrder(const std::vector<FrameCall>& calls, const Case& c) {
    size_t i = 0;
    if (c.monitor) {
        require(!calls.empty() && calls.front() == FrameCall::begin(c.height),
                "begin(height) is not the first call");
        require(calls.back().kind == FrameCall::kFinish, "finish is not the last call");
        i = 1;
    }
    const size_t end = calls.size() - (c.monitor ? 1 : 0);
    const int32_t lines = c.height > 0 ? c.height : 0;
    const int32_t columns = c.width > 0 ? c.width : 0;
    for (int32_t y = 0; y < lines; ++y) {
        for (int k = 0; k < 9; ++k, ++i) {
            require(i < end && calls[i].kind == FrameCall::kFetch, "a line has fewer than nine fetches");
            require(calls[i].channel == qor::kRedChannel + k % 3, "fetches out of channel order");
        }
        for (int32_t x = 0; x < columns; ++x, ++i)
            require(i < end && calls[i] == FrameCall::put(x, y), "a pixel is missing");
        if (c.monitor && y % 10 == 0) {
            require(i < end && calls[i] == FrameCall::advance(10),
                    "no advance(10) after a line divisible by 10");
            ++i;
        }
    }
    require(i == end, "calls after the last line");
}

RgbImage run(const RgbImage& source, const Case& c, LinePath path) {
    FrameOptions options{.record = true, .monitor = c.monitor, .overrideSize = true,
                         .width = c.width, .height = c.height};
    FrameHost host(source, options);
    const FilterInstance before = c.instance;
    host.run([&](const FrameAccess& access) { qor::filter::process(c.instance, access, path); });
    require(std::memcmp(&before, &c.instance, sizeof before) == 0, "process wrote the instance");
    require(host.violations().empty(), "a call outside the frame");
    if (c.width > 0 && c.height > 0)
        require(host.everyPixelOnceInOrder(), "a pixel not written exactly once in order");
    else
        require(host.pixelsWritten() == 0, "a pixel written in an empty frame");
    checkCallOrder(host.calls(), c);
    return host.output();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor::fuzz::InputReader in(data, size);
    const Case c = decode(in);
    const RgbImage source = frameFrom(in.rest(), in.restSize(), c.width, c.height);
    const RgbImage scalar = run(source, c, LinePath::kScalar);
    for (LinePath path : qor::filter::kEveryLinePath) {
        if (path == LinePath::kScalar || !qor::filter::linePathAvailable(path)) continue;
        require(run(source, c, path).pixels == scalar.pixels, "a line path disagrees with the scalar path");
    }
    return 0;
}
