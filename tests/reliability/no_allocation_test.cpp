// `process` allocates nothing: it runs inside the host's render loop, where
// an allocation can fail or stall. This program replaces the global operator
// new with a counting one, and a frame host that itself never allocates runs
// the engine on both line paths while it counts.
//
// A program of its own: a replaced operator new would confuse valgrind's
// own replacement in the black-box programs it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "filter/process.h"
#include "tests/support/frames.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load()) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qor::testing {
namespace {

using filter::FilterInstance;
using filter::LinePath;

// Planes and output prepared before the count starts; the callbacks only
// index into them.
struct StillFrame {
    static inline StillFrame* bound = nullptr;
    int32_t width, height;
    std::vector<uint8_t> planes;  // [(3 * line + channel) * width + column]
    std::vector<uint8_t> output;

    StillFrame(const RgbImage& source)
        : width(source.width), height(source.height),
          planes(source.pixels.size()), output(source.pixels.size()) {
        for (int32_t y = 0; y < height; ++y)
            for (int c = 0; c < 3; ++c)
                for (int32_t x = 0; x < width; ++x)
                    planes[size_t((3 * y + c) * width + x)] = source.at(x, y)[c];
    }
    static const uint8_t* fetchLine(int32_t type, int32_t line) {
        return &bound->planes[size_t((3 * line + type - kRedChannel) * bound->width)];
    }
    static void putPixel(int32_t column, int32_t line, const uint8_t* rgb) {
        uint8_t* at = &bound->output[3 * size_t(line * bound->width + column)];
        at[0] = rgb[0], at[1] = rgb[1], at[2] = rgb[2];
    }
    static void progress(void*, int32_t) {}
    static void finish(void*) {}
};

TEST(NoAllocation, ProcessAllocatesNothingOnEitherPath) {
    const RgbImage source = randomImage(300, 12, 5);  // more than one tile per line
    StillFrame frame(source);
    ProgressMonitor monitor{nullptr, StillFrame::progress, StillFrame::progress, StillFrame::finish};
    FrameAccess access{};
    access.width = frame.width;
    access.height = frame.height;
    access.fetchLine = StillFrame::fetchLine;
    access.putPixel = StillFrame::putPixel;
    access.progress = &monitor;

    // The counter is live: this program's operator new is the one in use.
    counting = true;
    void* volatile probe = ::operator new(16);
    counting = false;
    ::operator delete(probe);
    ASSERT_EQ(allocations.load(), 1);

    StillFrame::bound = &frame;
    for (int32_t effect : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 77}) {
        SCOPED_TRACE(effect);
        const FilterInstance instance = instanceWithEffect(effect);
        allocations = 0;
        counting = true;
        filter::process(instance, access, LinePath::kScalar);
        filter::process(instance, access, LinePath::kFastest);
        counting = false;
        EXPECT_EQ(allocations.load(), 0);
    }
    StillFrame::bound = nullptr;
    // The frame host did run: the output is the engine's.
    EXPECT_EQ(frame.output, filtered(source, instanceWithEffect(77)).pixels);
}

}  // namespace
}  // namespace qor::testing
