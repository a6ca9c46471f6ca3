/*
 * Maps one read-write region from the system and then strips access from its first and last page;
 * the destructor gives the whole region back in one call.
 */
#include "tests/reliability/guarded_block.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qor::testing {

namespace {

size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return size_t(sysconf(_SC_PAGESIZE));
#endif
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "GuardedBlock: %s\n", what);
    std::abort();
}

}  // namespace

GuardedBlock::GuardedBlock(size_t capacity) {
    const size_t page = pageSize();
    // Page protection covers whole pages, so the capacity is rounded up: with 4096-byte pages, 70
    // becomes 4096 and 4097 becomes 8192.
    usableSize_ = (capacity + page - 1) / page * page;
    // A capacity of 0 rounds to 0; one page still keeps the fences apart.
    if (usableSize_ == 0) usableSize_ = page;
    total_ = usableSize_ + 2 * page;
#if defined(_WIN32)
    void* p = VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p) fail("VirtualAlloc failed");
    base_ = static_cast<uint8_t*>(p);
    // VirtualProtect fails without a place to store the old protection, though the value is not
    // used here.
    DWORD old;
    if (!VirtualProtect(base_, page, PAGE_NOACCESS, &old) ||
        !VirtualProtect(base_ + page + usableSize_, page, PAGE_NOACCESS, &old))
        fail("VirtualProtect failed");
#else
    void* p = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) fail("mmap failed");
    base_ = static_cast<uint8_t*>(p);
    if (mprotect(base_, page, PROT_NONE) != 0 || mprotect(base_ + page + usableSize_, page, PROT_NONE) != 0)
        fail("mprotect failed");
#endif
    usable_ = base_ + page;
}

GuardedBlock::~GuardedBlock() {
#if defined(_WIN32)
    // MEM_RELEASE demands size 0 and the exact address VirtualAlloc returned, hence base_ and not
    // usable_.
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, total_);
#endif
}

}  // namespace qor::testing
