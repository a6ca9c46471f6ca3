// The float lanes' walk over a line, free of any instruction set: chunks of
// columns converted to floats as their blocks need them, blocks a settling
// step at a time, blocks of flat windows from the flat table, and the plan
// step that runs the lanes on every flat window. The AVX2 float lanes
// (convolve_floats_avx2.cpp) hand it their steps in a struct, Isa:
//
//   kFloatColumns, kSettleColumns   output columns of a block and of a
//                                   settling step (a multiple of a block)
//   kFloatChunkColumns, kConvertStep, kConvertAhead, kFloatRowStride
//   FloatRows                       a chunk's rows as floats, value[3P + c]
//   Doubts                          per channel, bit j for output column j
//                                   of a step whose byte is in doubt
//   convertStep(bytes, target)      kConvertStep bytes to floats at target
//                                   (aligned to a register)
//   fillStep(target, value)         kConvertStep copies of value there
//   blockBytes<Taps>(rows, i, kernel, offsets, out) -> Doubts
//   blockFlat<Columns>(window, x, value) -> bool
//   storeFlat<Columns>(out, pixel)  Columns copies of a tile word
//   settleDoubts<Columns>(plan, window, x, doubts, block)
//
// Included only by the float-lane files (the AVX-512 lanes, which make their
// floats as each block reads them, take channelShuffleBytes alone); internal
// linkage, as in vector_line.h, so each file gets its own copy compiled with
// its own flags.
#pragma once

#include <cstdint>
#include <cstring>

#include "filter/dispatch.h"
#include "filter/float_plan.h"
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

// Converts the values of row indices [begin, end) of the rows whose window
// line has its bit set in `lines`, row index i holding column from + i,
// kConvertStep at a time from `begin`, a multiple of the step; never reads
// at or past the line's width (a last step that would is read from a
// zero-padded copy).
template <class Isa>
QOR_HOT void convertRows(const LineWindow& window, int32_t from, int32_t begin, int32_t end, uint32_t lines,
                         typename Isa::FloatRows& rows) {
    constexpr int32_t kConvertStep = Isa::kConvertStep;
    // Steps whose bytes all lie inside the line, then at most one more.
    const int32_t available = window.width - from;
    const int32_t inside = end < available ? end : available;
    const int32_t whole = begin + (inside - begin) / kConvertStep * kConvertStep;
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        if (!(lines >> (k / 3) & 1)) continue;
        const uint8_t* source = window.rows[k / 3][k % 3] + from;
        float* target = rows.value[k];
        int32_t i = begin;
#pragma GCC unroll 2
        for (; i < whole; i += kConvertStep) Isa::convertStep(source + i, target + i);
        if (i < end) {
            uint8_t copy[kConvertStep] = {};
            const int32_t left = available - i < kConvertStep ? available - i : kConvertStep;
            std::memcpy(copy, source + i, static_cast<size_t>(left));
            Isa::convertStep(copy, target + i);
        }
    }
}

// The offsets of a kernel's taps into Isa::FloatRows, from its first row's
// start.
template <class Isa, int Taps>
void floatTapOffsets(const simd::FloatKernel& kernel, int32_t (&offsets)[9]) {
    for (int t = 0; t < 9; ++t) offsets[t] = 0;
    for (int t = 0; t < Taps; ++t) offsets[t] = Isa::kFloatRowStride * 3 * kernel.taps[t].line + kernel.taps[t].column;
}

// The lanes' byte for a flat window of each value v, from a block of the
// lanes' own arithmetic on rows that hold nothing but v: every lane of a
// flat window does the same operations on the same values, so this is the
// byte every flat window of v gets in any block. A doubtful lane holds the
// whole number nearest its quotient, so the table's byte is that or one
// less; false when some doubtful byte is otherwise, which the error bound
// rules out.
template <class Isa, int Taps>
bool markFlatWrong(simd::FloatKernel& kernel) {
    int32_t offsets[9];
    floatTapOffsets<Isa, Taps>(kernel, offsets);
    typename Isa::FloatRows rows;
    alignas(64) uint8_t bytes[kTileStride * Isa::kFloatColumns];
    for (uint32_t& word : kernel.flatDown) word = 0;
    kernel.anyFlatDown = false;
    for (int v = 0; v < 256; ++v) {
        for (float* row : rows.value)
            for (int32_t i = 0; i < Isa::kFloatColumns + Isa::kConvertStep; i += Isa::kConvertStep)
                Isa::fillStep(row + i, static_cast<float>(v));
        const typename Isa::Doubts doubts = Isa::template blockBytes<Taps>(rows, 0, kernel, offsets, bytes);
        if ((doubts.channel[0] & 1) == 0 || bytes[0] == kernel.flat[v]) continue;
        if (kernel.flat[v] + 1 != bytes[0]) return false;
        kernel.flatDown[v / 32] |= 1u << v % 32;
        kernel.anyFlatDown = true;
    }
    return true;
}

// Output columns [begin, end) of a kernel with Taps taps, at least
// Isa::kFloatColumns of them, in chunks converted to floats once.
template <class Isa, int Taps>
void convolveFloatColumns(const LinePlan& plan, const LineWindow& window, int32_t begin, int32_t end, int32_t x0,
                          uint8_t* out) {
    constexpr int32_t kConvertStep = Isa::kConvertStep;
    const simd::FloatKernel& kernel = plan.floats;
    int32_t offsets[9];
    floatTapOffsets<Isa, Taps>(kernel, offsets);
    typename Isa::FloatRows rows;
    forEachChunk(begin, end, Isa::kFloatChunkColumns, [&](int32_t first, int32_t columns) {
        // Row indices are converted as the first block that reads them needs
        // them, so the blocks of flat windows, which read no floats, have
        // most of theirs skipped: the rest of the chunk at once until a flat
        // block is met (off flat areas, one conversion a chunk, as cheap as
        // converting up front), then at least kConvertAhead at a time.
        int32_t converted = 0;
        bool metFlat = false;
        const auto needRows = [&](int32_t i, int32_t n) __attribute__((always_inline)) {
            if (i + n + 2 <= converted) return;
            const int32_t start = converted > i ? converted : i / kConvertStep * kConvertStep;
            const int32_t ahead = metFlat ? start + Isa::kConvertAhead : columns + 2;
            const int32_t needed = ahead > i + n + 2 ? ahead : i + n + 2;
            const int32_t capped = needed < columns + 2 ? needed : columns + 2;
            converted = (capped + kConvertStep - 1) / kConvertStep * kConvertStep;
            convertRows<Isa>(window, first - 1, start, converted, kernel.lines, rows);
        };
        // Blocks a settling step at a time, each step's blocks computed
        // before it settles (a step moved back over the one before it
        // computes those columns again and settles them again); a chunk
        // narrower than a step goes a block at a time.
        const auto step = [&]<int Columns>(int32_t i) __attribute__((always_inline)) {
            const int32_t x = first + i;
            uint8_t* const block = out + kTileStride * (x - x0);
            uint8_t value[3];
            if (Isa::template blockFlat<Columns>(window, x, value)) {
                Isa::template storeFlat<Columns>(
                    block, kernel.flat[value[0]] | kernel.flat[value[1]] << 8 | kernel.flat[value[2]] << 16);
                metFlat = true;
                return;
            }
            needRows(i, Columns);
            typename Isa::Doubts doubts = Isa::template blockBytes<Taps>(rows, i, kernel, offsets, block);
            for (int32_t k = Isa::kFloatColumns; k < Columns; k += Isa::kFloatColumns) {
                const typename Isa::Doubts more =
                    Isa::template blockBytes<Taps>(rows, i + k, kernel, offsets, block + kTileStride * k);
                for (int c = 0; c < 3; ++c) doubts.channel[c] |= more.channel[c] << k;
            }
            if ((doubts.channel[0] | doubts.channel[1] | doubts.channel[2]) != 0) [[unlikely]]
                Isa::template settleDoubts<Columns>(plan, window, x, doubts, block);
        };
        if constexpr (Isa::kSettleColumns > Isa::kFloatColumns) {
            if (columns < Isa::kSettleColumns) {
                forEachBlock(0, columns, Isa::kFloatColumns,
                             [&](int32_t i) { step.template operator()<Isa::kFloatColumns>(i); });
                return;
            }
        }
        forEachBlock(0, columns, Isa::kSettleColumns,
                     [&](int32_t i) { step.template operator()<Isa::kSettleColumns>(i); });
    });
}

}  // namespace floatWalk
}  // namespace
}  // namespace qor::filter
