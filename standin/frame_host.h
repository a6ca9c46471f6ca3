// The stand-in host's side of one frame: a FrameAccess over an image held in
// memory, as a host would hand it to `process`.
//
// fetchLine serves planar copies of the source, each line of each channel in
// an allocation of exactly `width` bytes (so a sanitizer catches a read past
// a line), and putPixel stores into a separate output image, so fetchLine
// always gives the values before filtering. Every call can be recorded, and
// every line index and pixel coordinate is checked: a violation is counted
// and described, never thrown, as the calls come from inside the module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/host_records.h"
#include "standin/rgb_image.h"

namespace qor::standin {

// One call the module made to the frame or its monitor; the fields a kind
// does not use stay 0.
struct FrameCall {
    enum Kind { kFetch, kPut, kBegin, kAdvance, kFinish } kind;
    int32_t channel = 0;  // fetch: the channel type
    int32_t column = 0;   // put
    int32_t line = 0;     // fetch, put
    int32_t count = 0;    // begin: the total; advance: the amount

    static FrameCall fetch(int32_t type, int32_t line) { return {.kind = kFetch, .channel = type, .line = line}; }
    static FrameCall put(int32_t x, int32_t line) { return {.kind = kPut, .column = x, .line = line}; }
    static FrameCall begin(int32_t total) { return {.kind = kBegin, .count = total}; }
    static FrameCall advance(int32_t amount) { return {.kind = kAdvance, .count = amount}; }
    static FrameCall finish() { return {.kind = kFinish}; }
    bool operator==(const FrameCall&) const = default;
};

struct FrameOptions {
    bool record = false;       // keep every call in calls()
    bool monitor = false;      // hand the module a ProgressMonitor
    // The width and height the FrameAccess announces, when they should differ
    // from the source (negative sizes, say); the source must then be empty.
    bool overrideSize = false;
    int32_t width = 0;
    int32_t height = 0;
};

class FrameHost {
public:
    explicit FrameHost(const RgbImage& source, FrameOptions options = {});
    ~FrameHost();
    FrameHost(const FrameHost&) = delete;
    FrameHost& operator=(const FrameHost&) = delete;

    // Calls `body` with this frame's FrameAccess, with the frame's callbacks
    // bound to this host on the calling thread for the duration.
    void run(const std::function<void(const FrameAccess&)>& body);

    const RgbImage& output() const { return output_; }
    const std::vector<FrameCall>& calls() const { return calls_; }
    // How many pixels putPixel wrote, counting repeats.
    int64_t pixelsWritten() const { return written_; }
    // True when every pixel was written exactly once, in order.
    bool everyPixelOnceInOrder() const;
    // Violations seen: bad channel or line, coordinates outside the frame,
    // pixels out of order or twice, calls outside `run`.
    const std::vector<std::string>& violations() const { return violations_; }

private:
    static const uint8_t* fetchLine(int32_t type, int32_t line);
    static void putPixel(int32_t column, int32_t line, const uint8_t* rgb);
    static void begin(void* context, int32_t total);
    static void advance(void* context, int32_t amount);
    static void finish(void* context);
    void violation(std::string what);

    FrameOptions options_;
    int32_t width_, height_;
    std::vector<std::unique_ptr<uint8_t[]>> planes_;  // [3 * line + channel]
    RgbImage output_;
    FrameAccess access_{};
    ProgressMonitor monitor_{};
    std::vector<FrameCall> calls_;
    std::vector<std::string> violations_;
    int64_t written_ = 0;
    int64_t nextPixel_ = 0;
    bool inOrder_ = true;
};

}  // namespace qor::standin
