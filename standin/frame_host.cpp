/*
 * Hands an in-memory image to a filter through bare function pointers and keeps score of how they
 * are used. The constructor fills the access record, and `run` binds the host to the current
 * thread so that the frame callbacks, which get no context, can find it. The monitor callbacks
 * receive the host as their context instead. Each stored pixel moves the counters that
 * `everyPixelOnceInOrder` reads afterwards.
 */
#include "standin/frame_host.h"

#include <cstring>

namespace qor::standin {

namespace {

// The callbacks carry no context: a host binds them to the frame on the
// thread that calls `process`.
thread_local FrameHost* boundHost = nullptr;

// What a bad fetchLine gets back: a host must return some line.
uint8_t emptyLine[1];

}  // namespace

FrameHost::FrameHost(const RgbImage& source, FrameOptions options)
    : options_(options),
      width_(options.overrideSize ? options.width : source.width),
      height_(options.overrideSize ? options.height : source.height),
      output_(source.width, source.height) {
    const int32_t w = source.width, h = source.height;
    // A negative height converted to size_t would ask for a huge reservation, so it counts as
    // zero.
    planes_.reserve(size_t(3) * size_t(h > 0 ? h : 0));
    for (int32_t y = 0; y < h; ++y) {
        for (int c = 0; c < 3; ++c) {
            auto line = std::make_unique<uint8_t[]>(size_t(w));
            for (int32_t x = 0; x < w; ++x) line[x] = source.at(x, y)[c];
            planes_.push_back(std::move(line));
        }
    }
    access_.width = width_;
    access_.height = height_;
    access_.fetchLine = fetchLine;
    access_.putPixel = putPixel;
    monitor_ = {this, begin, advance, finish};
    // Points into this object, which cannot be copied, so the address holds as long as the host
    // does.
    access_.progress = options.monitor ? &monitor_ : nullptr;
}

FrameHost::~FrameHost() = default;

void FrameHost::run(const std::function<void(const FrameAccess&)>& body) {
    // Kept so that a run nested in another host's body gives the thread back to that outer host.
    FrameHost* outer = boundHost;
    boundHost = this;
    body(access_);
    boundHost = outer;
}

// The order flag alone would accept a frame that stopped early, so the counts must match too: a 4
// by 2 image needs both at 8. An empty image passes without a call.
bool FrameHost::everyPixelOnceInOrder() const {
    const int64_t all = int64_t(output_.width) * output_.height;
    return inOrder_ && written_ == all && nextPixel_ == all;
}

void FrameHost::violation(std::string what) {
    // Keeps the first 32 texts, so a filter that errs on every pixel cannot grow the list without
    // bound.
    if (violations_.size() < 32) violations_.push_back(std::move(what));
}

const uint8_t* FrameHost::fetchLine(int32_t type, int32_t line) {
    FrameHost* self = boundHost;
    if (!self) return emptyLine;
    if (self->options_.record) self->calls_.push_back(FrameCall::fetch(type, line));
    if (type < kRedChannel || type > kBlueChannel) {
        self->violation("fetchLine of channel type " + std::to_string(type));
        return emptyLine;
    }
    // The limit is the source's height, not the announced one: with an overridden size and an
    // empty source, every line is refused.
    if (line < 0 || line >= self->output_.height) {
        self->violation("fetchLine of line " + std::to_string(line));
        return emptyLine;
    }
    return self->planes_[size_t(3) * size_t(line) + size_t(type - kRedChannel)].get();
}

void FrameHost::putPixel(int32_t column, int32_t line, const uint8_t* rgb) {
    FrameHost* self = boundHost;
    if (!self) return;
    if (self->options_.record) self->calls_.push_back(FrameCall::put(column, line));
    ++self->written_;
    if (column < 0 || column >= self->output_.width || line < 0 || line >= self->output_.height) {
        self->violation("putPixel at " + std::to_string(column) + "," + std::to_string(line));
        self->inOrder_ = false;
        return;
    }
    const int64_t index = int64_t(line) * self->output_.width + column;
    if (index != self->nextPixel_) {
        // Only the first break in order is described, since the flag then stays false.
        if (self->inOrder_)
            self->violation("putPixel at " + std::to_string(column) + "," + std::to_string(line) +
                            " out of order");
        self->inOrder_ = false;
    }
    self->nextPixel_ = index + 1;
    std::memcpy(self->output_.at(column, line), rgb, 3);
}

void FrameHost::begin(void* context, int32_t total) {
    auto* self = static_cast<FrameHost*>(context);
    if (self->options_.record) self->calls_.push_back(FrameCall::begin(total));
}

void FrameHost::advance(void* context, int32_t amount) {
    auto* self = static_cast<FrameHost*>(context);
    if (self->options_.record) self->calls_.push_back(FrameCall::advance(amount));
}

void FrameHost::finish(void* context) {
    auto* self = static_cast<FrameHost*>(context);
    if (self->options_.record) self->calls_.push_back(FrameCall::finish());
}

}  // namespace qor::standin
