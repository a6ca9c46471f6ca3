// Memory fenced by inaccessible pages, so that a read or write one byte
// outside a buffer faults at once instead of reading a neighbour's bytes.
//
// Layout: one PROT_NONE (Windows: PAGE_NOACCESS) page, the usable pages, one
// more inaccessible page. A buffer placed against either fence has no slack
// on that side. Linux and Windows only; the memory comes straight from the
// system, not from the heap, so a sanitizer's own redzones play no part.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::testing {

class GuardedBlock {
public:
    // At least `capacity` usable bytes between the two fences. Aborts the
    // program when the system gives no memory or refuses the protection.
    explicit GuardedBlock(size_t capacity);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    // `size` bytes (at most the capacity) that end exactly where the upper
    // fence begins: reading byte `size` faults.
    uint8_t* endingAtFence(size_t size) const { return usable_ + usableSize_ - size; }
    // Bytes that begin exactly where the lower fence ends: reading byte -1
    // faults.
    uint8_t* startingAtFence() const { return usable_; }
    size_t capacity() const { return usableSize_; }

private:
    uint8_t* base_ = nullptr;    // start of the lower fence
    size_t total_ = 0;           // both fences and the usable pages
    uint8_t* usable_ = nullptr;  // first usable byte
    size_t usableSize_ = 0;
};

}  // namespace qor::testing
