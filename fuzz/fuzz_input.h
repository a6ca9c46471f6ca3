// What the fuzz targets share: reading one input as data from the front and
// options from the tail, and stopping on a broken promise.
//
// Options live in the tail (the last byte first) so that a mutation of the
// data leaves the options alone and the other way round. The two sides never
// overlap; either side read past what is left gives zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::fuzz {

class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), end_(size) {}

    uint8_t tailByte() { return end_ > front_ ? data_[--end_] : 0; }
    // sizeof(T) tail bytes, the first taken as the lowest (little-endian).
    template <typename T>
    void tail(T& out) {
        uint8_t bytes[sizeof(T)];
        for (uint8_t& b : bytes) b = tailByte();
        std::memcpy(&out, bytes, sizeof out);
    }
    // `size` bytes from the front into `out`, as stored: no detour through a
    // floating-point register, so every NaN keeps its bits.
    void front(void* out, size_t size) {
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size; ++i) bytes[i] = front_ < end_ ? data_[front_++] : 0;
    }
    // The bytes neither side has taken, and how many.
    const uint8_t* rest() const { return data_ + front_; }
    size_t restSize() const { return end_ - front_; }

private:
    const uint8_t* data_;
    size_t front_ = 0, end_;
};

// A broken promise: the message, then a crash that the fuzzer keeps as a
// finding and a replay run reports as a failed test.
inline void require(bool ok, const char* target, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

}  // namespace qor::fuzz
