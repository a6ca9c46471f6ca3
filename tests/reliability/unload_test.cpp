// Loading and unloading the module file over and over, as a host or render
// node that unloads plug-ins does over a long session: each cycle opens the
// file through the stand-in loader, activates the filter, filters a small
// frame, saves and loads a record, and closes it again. After 2,000 cycles
// the process must hold what it held before: on Windows the same number of
// free TLS slots and the same private memory, on Linux the same resident
// memory and mappings; and after the last cycle the module must be gone.
//
// Its own program: any other copy of the module loaded in the process would
// keep the file mapped and turn every cycle into a mere count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "standin/filter_server.h"
#include "standin/module_loader.h"
#include "tests/support/frames.h"
#include "tests/support/instrumentation.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <malloc.h>
#include <unistd.h>
#endif


namespace qor::testing {
namespace {

constexpr int kCycles = 2000;
// Under valgrind a load takes a tenth of a second; there memcheck itself
// looks for what the cycles lose, and a few of them are enough.
constexpr int kCyclesUnderValgrind = 20;
// Loads before the first reading, so that what the system loader and the
// C runtime keep once, on the first load, is not counted as a loss.
constexpr int kWarmUpCycles = 20;
// Growth of the process's pages with nothing lost: pages an allocator keeps
// after a high-water mark, or that come and go with where the system put the
// library (seen: 72 KiB once in a few runs of the i386 build). A coarse
// bound; the exact counts are the heap's bytes in use, the mappings and the
// TLS slots. A loss of 128 bytes a cycle would pass it.
constexpr int64_t kMemorySlack = 256 * 1024;
// The bytes in use on the heaps are counted exactly; this much is left for
// what the C runtime and the system loader allocate once (a few hundred
// bytes), not each cycle.
constexpr int64_t kHeapSlack = 1024;

void oneCycle(const std::string& path, const RgbImage& frame) {
    const standin::LoadedModule module(path);
    const standin::FilterServer server(module);
    standin::FilterInstanceHandle instance = server.create();
    filter::FilterInstance fields = userKernel({0.1, -0.35, 0.2, 0.45, 1.3, -0.15, 0.05, 0.3, -0.2}, 0.7);
    std::memcpy(instance.get(), &fields, sizeof fields);
    const RgbImage out = instance.process(frame);
    instance.load(instance.save());
    ASSERT_EQ(out.width, frame.width);
}

struct Holdings {
    int64_t memory = 0;     // Windows: committed private bytes; Linux: resident bytes
    int64_t heapInUse = 0;  // bytes of live allocations on the heaps
    int64_t handles = 0;    // Windows: free TLS slots; Linux: mappings
};

#if defined(_WIN32)
constexpr const char* kMemoryIs = "private memory";
constexpr const char* kHandlesAre = "free TLS slots";

// Takes every free slot and gives them back. The slots are kept on the
// stack, so that counting them moves nothing on the heaps. Windows has 1,088.
int64_t freeTlsSlots() {
    DWORD taken[2048];
    int64_t count = 0;
    while (count < 2048 && (taken[count] = TlsAlloc()) != TLS_OUT_OF_INDEXES) ++count;
    for (int64_t i = 0; i < count; ++i) TlsFree(taken[i]);
    return count;
}

int64_t privateCommitted() {
    int64_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (auto* p = static_cast<uint8_t*>(nullptr); VirtualQuery(p, &info, sizeof info) == sizeof info;
         p = static_cast<uint8_t*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += int64_t(info.RegionSize);
    }
    return total;
}

// Busy blocks on every heap of the process (the C runtime's among them).
int64_t heapInUse() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    int64_t total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry{};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += int64_t(entry.cbData);
        HeapUnlock(heaps[i]);
    }
    return total;
}

Holdings holdings() { return {privateCommitted(), heapInUse(), freeTlsSlots()}; }

bool stillLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }
#else
constexpr const char* kMemoryIs = "resident memory";
constexpr const char* kHandlesAre = "mappings";

std::vector<std::string> mappings() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> lines;
    for (std::string line; std::getline(maps, line);) lines.push_back(line);
    return lines;
}

Holdings holdings() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return {resident * int64_t(sysconf(_SC_PAGESIZE)), int64_t(mallinfo2().uordblks), int64_t(mappings().size())};
}

bool stillLoaded(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (const std::string& line : mappings())
        if (line.find(name) != std::string::npos) return true;
    return false;
}
#endif

TEST(Unloading, TwoThousandCyclesLeaveNothingBehind) {
#if defined(QOR_UNDER_ASAN)
    // The sanitizer keeps shadow pages and mappings for every address the
    // library was loaded at; what it holds is its own, and its leak checker
    // checks the heap of this build at exit.
    GTEST_SKIP() << "AddressSanitizer keeps memory for every load of an instrumented library";
#endif
    const std::string path = standin::moduleBesideExecutable();
    const RgbImage frame = randomImage(40, 5, 9);
    for (int i = 0; i < kWarmUpCycles; ++i) oneCycle(path, frame);
    ASSERT_FALSE(stillLoaded(path)) << "the module stayed loaded after it was closed";

    if (QOR_UNDER_VALGRIND()) {
        for (int i = 0; i < kCyclesUnderValgrind; ++i) oneCycle(path, frame);
        EXPECT_FALSE(stillLoaded(path)) << "the module stayed loaded after it was closed";
        return;
    }

    // Once before it counts: what the counting itself makes the allocators
    // keep is then kept already.
    holdings();
    const Holdings before = holdings();
    for (int i = 1; i <= kCycles; ++i) {
        oneCycle(path, frame);
#if defined(_WIN32)
        // A lost slot a cycle would end the process after about a thousand
        // loads; stop with the count instead.
        if (i % 100 == 0) {
            ASSERT_GE(freeTlsSlots(), before.handles) << "free TLS slots after " << i << " loads";
        }
#endif
    }
    const Holdings after = holdings();

    EXPECT_FALSE(stillLoaded(path)) << "the module stayed loaded after it was closed";
    EXPECT_EQ(after.handles, before.handles) << kHandlesAre << " before and after " << kCycles << " loads";
    EXPECT_LE(after.memory - before.memory, kMemorySlack)
        << kMemoryIs << " grew from " << before.memory << " to " << after.memory << " bytes";
    EXPECT_LE(after.heapInUse - before.heapInUse, kHeapSlack)
        << "bytes in use on the heaps grew from " << before.heapInUse << " to " << after.heapInUse;
    std::printf("after %d cycles: %s %+lld bytes, heap in use %+lld bytes, %s %+lld\n", kCycles, kMemoryIs,
                static_cast<long long>(after.memory - before.memory),
                static_cast<long long>(after.heapInUse - before.heapInUse), kHandlesAre,
                static_cast<long long>(after.handles - before.handles));
}

}  // namespace
}  // namespace qor::testing
