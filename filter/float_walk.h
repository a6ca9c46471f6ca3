// The float lanes' walk over a line, free of any instruction set: blocks of
// flat windows from the flat table, every other block by the lanes with its
// doubtful bytes settled, and the plan step that runs the lanes on every
// flat window. Each float-lane file (convolve_floats_*.cpp) hands it its
// steps in a struct, Isa:
//
//   kFloatColumns                   output columns of a block (at most 64)
//   Doubts                          per channel, bit j for output column j
//                                   of a block whose byte is in doubt
//   blockBytes<Lines>(window, x, kernel, out) -> Doubts
//   blockFlat(window, x, value) -> bool
//   storeFlat(out, pixel)           kFloatColumns copies of a tile word
//   settleDoubts(plan, window, x, doubts, block)
//
// The lanes sum each window column's taps first, down the window lines that
// have taps (Lines, bit P for line P), then add the three column sums:
// R = (C0(x - 1) + C1(x)) + C2(x + 1) for output column x, the order
// simd::planFloatKernel's bound covers (docs/exactness.md, section 5).
//
// Included only by the float-lane files; internal linkage, as in
// vector_line.h, so each file gets its own copy compiled with its own flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filter/dispatch.h"
#include "filter/float_plan.h"
#include "filter/line_filters.h"
#include "filter/vector_line.h"

namespace qor::filter {
namespace {
namespace floatWalk {

// The shuffle control that moves byte 0 of each 32-bit lane to byte
// `channel` and zeroes every other byte, for the eight bytes from byte
// `first` of a 16-byte lane (0 or 8): pshufb's 0x80 zeroes a byte.
constexpr long long channelShuffleBytes(int channel, int first) {
    uint64_t word = 0;
    for (int b = first; b < first + 8; ++b) word |= uint64_t(b % 4 == channel ? b - channel : 0x80) << 8 * (b - first);
    return static_cast<long long>(word);
}

// The first window line with a tap among those set in Lines.
template <uint32_t Lines>
constexpr int kFirstLine = (Lines & 1) != 0 ? 0 : (Lines & 2) != 0 ? 1 : 2;

// Calls body(std::integral_constant<uint32_t, lines>()) for a kernel's
// lines, 1 to 7, so the column sums read only the window lines with taps.
template <class Body>
QOR_HOT decltype(auto) withLines(uint32_t lines, Body&& body) {
    switch (lines) {
        case 1: return body(std::integral_constant<uint32_t, 1>());
        case 2: return body(std::integral_constant<uint32_t, 2>());
        case 3: return body(std::integral_constant<uint32_t, 3>());
        case 4: return body(std::integral_constant<uint32_t, 4>());
        case 5: return body(std::integral_constant<uint32_t, 5>());
        case 6: return body(std::integral_constant<uint32_t, 6>());
        default: return body(std::integral_constant<uint32_t, 7>());
    }
}

// Output columns [begin, end), at least Isa::kFloatColumns of them, a block
// at a time.
template <class Isa, uint32_t Lines>
void floatColumns(const LinePlan& plan, const LineWindow& window, int32_t begin, int32_t end, int32_t x0,
                  uint8_t* out) {
    const simd::FloatKernel& kernel = plan.floats;
    forEachBlock(begin, end, Isa::kFloatColumns, [&](int32_t x) __attribute__((always_inline)) {
        uint8_t* const block = out + kTileStride * (x - x0);
        uint8_t value[3];
        if (Isa::blockFlat(window, x, value)) {
            Isa::storeFlat(block, kernel.flat[value[0]] | kernel.flat[value[1]] << 8 | kernel.flat[value[2]] << 16);
            return;
        }
        const typename Isa::Doubts doubts = Isa::template blockBytes<Lines>(window, x, kernel, block);
        if ((doubts.channel[0] | doubts.channel[1] | doubts.channel[2]) != 0) [[unlikely]]
            Isa::settleDoubts(plan, window, x, doubts, block);
    });
}

// Output columns [x0, x1) of one line: the lanes for the columns whose
// windows lie inside the line, the scalar code for the rest.
template <class Isa>
QOR_HOT void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                               uint8_t* out) {
    filterWithVectors<scalar::convolveLine>(plan, window, x0, x1, Isa::kFloatColumns, out,
                                            [&](int32_t begin, int32_t end) {
        withLines(plan.floats.lines, [&](auto lines) {
            floatColumns<Isa, decltype(lines)::value>(plan, window, begin, end, x0, out);
        });
    });
}

// The lanes' byte for a flat window of each value v, from a block of the
// lanes' own arithmetic on lines that hold nothing but v: every lane of a
// flat window does the same operations on the same values, so this is the
// byte every flat window of v gets in any block. A doubtful lane holds the
// whole number nearest its quotient, so the table's byte is that or one
// less; false when some doubtful byte is otherwise, which the error bound
// rules out.
template <class Isa>
bool markFlatWrong(simd::FloatKernel& kernel) {
    return withLines(kernel.lines, [&](auto lines) {
        uint8_t flatLine[Isa::kFloatColumns + 2];
        alignas(64) uint8_t bytes[kTileStride * Isa::kFloatColumns];
        LineWindow window;
        window.width = Isa::kFloatColumns + 2;
        for (auto& line : window.rows)
            for (const uint8_t*& row : line) row = flatLine;
        for (uint32_t& word : kernel.flatDown) word = 0;
        kernel.anyFlatDown = false;
        for (int v = 0; v < 256; ++v) {
            std::memset(flatLine, v, sizeof flatLine);
            const typename Isa::Doubts doubts =
                Isa::template blockBytes<decltype(lines)::value>(window, 1, kernel, bytes);
            if ((doubts.channel[0] & 1) == 0 || bytes[0] == kernel.flat[v]) continue;
            if (kernel.flat[v] + 1 != bytes[0]) return false;
            kernel.flatDown[v / 32] |= 1u << v % 32;
            kernel.anyFlatDown = true;
        }
        return true;
    });
}

}  // namespace floatWalk
}  // namespace
}  // namespace qor::filter
