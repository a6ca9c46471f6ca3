// `process` allocates nothing, on any path: every operator new of this test
// program is counted, and the count must not move during a frame. (The host
// runs `process` for every frame; an allocation there could fail or stall.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "filter/effect_table.h"
#include "tests/support/frames.h"

namespace {
int64_t allocations = 0;
}  // namespace

void* operator new(size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace qor::filter {
namespace {

TEST(NoAllocation, ProcessAllocatesNothingOnAnyPath) {
    FilterInstance fractional = testing::userKernel({0.1, -0.7, 1.3, 2.25, -3.5, 0.333, 0.9, -0.05, 1}, 1.7);
    const FilterInstance settings[] = {fractional, testing::instanceWithEffect(2),
                                       testing::instanceWithEffect(kMedianEffect)};
    for (LinePath path : kEveryLinePath) {
        if (!linePathAvailable(path)) continue;
        for (const FilterInstance& instance : settings) {
            SCOPED_TRACE(::testing::Message() << linePathName(path) << " path, effect " << instance.effect);
            testing::FrameHost host(testing::randomImage(1500, 5, 4), testing::FrameOptions{.monitor = true});
            int64_t during = -1;
            host.run([&](const FrameAccess& access) {
                const int64_t before = allocations;
                process(instance, access, path);
                during = allocations - before;
            });
            EXPECT_TRUE(host.everyPixelOnceInOrder());
            EXPECT_EQ(during, 0);
        }
    }
}

}  // namespace
}  // namespace qor::filter
