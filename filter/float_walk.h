// The float lanes' walk over a line, free of any instruction set: blocks of
// flat windows from the flat table, every other block by the lanes with its
// doubtful bytes settled, and the plan step that runs the lanes on every
// flat window; and the lanes' quotients, in the order the plan's bound
// covers. Each float-lane file (convolve_floats_*.cpp) hands it its steps
// in a struct, Isa:
//
//   kFloatColumns                   output columns of a block (at most 64)
//   shape(kernel), kLeastShape      kLeastShape (0 or 1) to 7, the
//                                   constant Shape its blockBytes is made
//                                   for (the float sums: the window lines
//                                   with taps, 1 to 7)
//   Doubts                          per channel, bit j for output column j
//                                   of a block whose byte is in doubt
//   Constants                       what blocks read from the kernel, made
//                                   once per run of blocks as
//                                   Constants(kernel); its weight(p, q) is
//                                   grid[p][q] in every lane of an Ops::Floats
//   blockBytes<Shape>(window, x, constants, out) -> Doubts
//   blockFlat(window, x, value) -> bool
//   storeFlat(out, pixel)           kFloatColumns copies of a tile word
//   Settling                        made once per run of blocks as
//                                   Settling(plan, window, x0, out); its
//                                   settle(x, doubts, block) gives each block's
//                                   doubtful bytes the scalar path's bytes by
//                                   the time its finish() returns
//
// and, for the quotients of channelQuotients below, its operations on a
// register of floats, in a struct Ops:
//
//   Floats, kLanes                  the register type and its floats
//   kFloatColumns                   as above
//   floats(bytes)                   kLanes bytes as floats
//   mul(a, b), fmadd(a, b, c) = a * b + c rounded once, add(a, b)
//   lanesFrom<Shift>(a, b)          lanes Shift .. kLanes - 1 of a, then
//                                   lanes 0 .. Shift - 1 of b (Shift 1 or
//                                   kLanes - 1)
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

// Calls body(std::integral_constant<uint32_t, shape>()) for a shape Least
// (0 or 1) to 7 (7 for any other), so that a block is made for it at compile
// time: for the float sums, a kernel's lines, 1 to 7, so the column sums
// read only the window lines with taps.
template <uint32_t Least, class Body>
QOR_HOT decltype(auto) withShape(uint32_t shape, Body&& body) {
    static_assert(Least <= 1);
    if constexpr (Least == 0) {
        if (shape == 0) return body(std::integral_constant<uint32_t, 0>());
    }
    switch (shape) {
        case 1: return body(std::integral_constant<uint32_t, 1>());
        case 2: return body(std::integral_constant<uint32_t, 2>());
        case 3: return body(std::integral_constant<uint32_t, 3>());
        case 4: return body(std::integral_constant<uint32_t, 4>());
        case 5: return body(std::integral_constant<uint32_t, 5>());
        case 6: return body(std::integral_constant<uint32_t, 6>());
        default: return body(std::integral_constant<uint32_t, 7>());
    }
}

// The column sums C_Q for Q in [FirstQ, LastQ] of the Ops::kLanes window
// columns from line[P] + offset: each the sum over the window lines P in
// Lines of grid[P][Q] times the column's value in line P, the first product
// rounded, each further one fused into the sum, lines in order. A zero
// weight adds exactly nothing.
template <class Ops, uint32_t Lines, int FirstQ, int LastQ, class Weights>
QOR_HOT void columnSums(const uint8_t* const (&line)[3], int32_t offset, const Weights& weights,
                        typename Ops::Floats (&sum)[3]) {
    unrolled<3>([&](auto p) __attribute__((always_inline)) {
        if constexpr ((Lines >> p & 1) != 0) {
            const typename Ops::Floats value = Ops::floats(line[p] + offset);
            unrolled<LastQ - FirstQ + 1>([&](auto k) __attribute__((always_inline)) {
                constexpr int q = FirstQ + k;
                const typename Ops::Floats weight = weights.weight(p, q);
                sum[q] = p == kFirstLine<Lines> ? Ops::mul(value, weight) : Ops::fmadd(value, weight, sum[q]);
            });
        }
    });
}

// The float lanes' quotients of channel c for the Ops::kFloatColumns output
// columns from x, a register at a time: quotient(group, R) for the lanes of
// columns x + kLanes * group on. Each lane's R is (C0(x' - 1) + C1(x')) +
// C2(x' + 1) for its column x', the order simd::planFloatKernel's bound
// covers (docs/exactness.md, section 5): the column sums are made once per
// window column, a register ahead, and moved across lanes for the
// neighbours that read them; the block's first C0 and last C2 come from the
// bytes one column out. The same operations on the same values in every
// lane, wherever its block starts.
template <class Ops, uint32_t Lines, class Weights, class Quotient>
QOR_HOT void channelQuotients(const LineWindow& window, int c, int32_t x, const Weights& weights,
                              Quotient&& quotient) {
    using Floats = typename Ops::Floats;
    constexpr int kLanes = Ops::kLanes;
    constexpr int kGroups = Ops::kFloatColumns / kLanes;
    const uint8_t* const line[3] = {window.rows[0][c] + x, window.rows[1][c] + x, window.rows[2][c] + x};
    Floats left[3], here[3];
    columnSums<Ops, Lines, 0, 0>(line, -1, weights, left);
    columnSums<Ops, Lines, 0, 2>(line, 0, weights, here);
    unrolled<kGroups>([&](auto group) __attribute__((always_inline)) {
        Floats next[3], right;
        if constexpr (group + 1 < kGroups) {
            columnSums<Ops, Lines, 0, 2>(line, kLanes * (group + 1), weights, next);
            right = Ops::template lanesFrom<1>(here[2], next[2]);
        } else {
            columnSums<Ops, Lines, 2, 2>(line, kLanes * group + 1, weights, next);
            right = next[2];
        }
        quotient(group, Ops::add(Ops::add(left[0], here[1]), right));
        if constexpr (group + 1 < kGroups) {
            left[0] = Ops::template lanesFrom<kLanes - 1>(here[0], next[0]);
            for (int q = 0; q < 3; ++q) here[q] = next[q];
        }
    });
}

// Output columns [begin, end), at least Isa::kFloatColumns of them, a block
// at a time.
template <class Isa, uint32_t Shape>
void floatColumns(const LinePlan& plan, const LineWindow& window, int32_t begin, int32_t end, int32_t x0,
                  uint8_t* out) {
    const simd::FloatKernel& kernel = plan.floats;
    const typename Isa::Constants constants(kernel);
    typename Isa::Settling settling(plan, window, x0, out);
    forEachBlock(begin, end, Isa::kFloatColumns, [&](int32_t x) __attribute__((always_inline)) {
        uint8_t* const block = out + kTileStride * (x - x0);
        uint8_t value[3];
        if (Isa::blockFlat(window, x, value)) {
            Isa::storeFlat(block, kernel.flat[value[0]] | kernel.flat[value[1]] << 8 | kernel.flat[value[2]] << 16);
            return;
        }
        settling.settle(x, Isa::template blockBytes<Shape>(window, x, constants, block), block);
    });
    settling.finish();
}

// Output columns [x0, x1) of one line: the lanes for the columns whose
// windows lie inside the line, the scalar code for the rest.
template <class Isa>
QOR_HOT void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                               uint8_t* out) {
    filterWithVectors<scalar::convolveLine>(plan, window, x0, x1, Isa::kFloatColumns, out,
                                            [&](int32_t begin, int32_t end) {
        withShape<Isa::kLeastShape>(Isa::shape(plan.floats), [&](auto shape) {
            floatColumns<Isa, decltype(shape)::value>(plan, window, begin, end, x0, out);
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
    return withShape<Isa::kLeastShape>(Isa::shape(kernel), [&](auto shape) {
        uint8_t flatLine[Isa::kFloatColumns + 2];
        alignas(64) uint8_t bytes[kTileStride * Isa::kFloatColumns];
        LineWindow window;
        window.width = Isa::kFloatColumns + 2;
        for (auto& line : window.rows)
            for (const uint8_t*& row : line) row = flatLine;
        for (uint32_t& word : kernel.flatDown) word = 0;
        kernel.anyFlatDown = false;
        const typename Isa::Constants constants(kernel);
        for (int v = 0; v < 256; ++v) {
            std::memset(flatLine, v, sizeof flatLine);
            const typename Isa::Doubts doubts =
                Isa::template blockBytes<decltype(shape)::value>(window, 1, constants, bytes);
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
