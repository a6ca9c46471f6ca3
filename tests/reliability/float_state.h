// The floating-point state of the calling thread as a host sees it: MXCSR,
// and the x87 control and status words. Tests set a host's state with these,
// call the module, and read back what the host finds afterwards.
//
// x86 only (every build of the module). On x86-64 the x87 words are still
// set and read: the module must leave them as it found them there too.
#pragma once

#include <cstdint>
#include <string>

namespace qor::testing {

struct FloatState {
    uint32_t mxcsr = 0;
    uint16_t x87Control = 0;
    uint16_t x87Status = 0;  // only the six exception flags (bits 0-5) are set or compared
    bool operator==(const FloatState&) const = default;
};

// MXCSR bits.
inline constexpr uint32_t kMxcsrFlags = 0x003F;          // IE DE ZE OE UE PE
inline constexpr uint32_t kMxcsrDaz = 0x0040;            // denormals are zero
inline constexpr uint32_t kMxcsrMaskInvalid = 0x0080;
inline constexpr uint32_t kMxcsrMaskDenormal = 0x0100;
inline constexpr uint32_t kMxcsrMaskDivideByZero = 0x0200;
inline constexpr uint32_t kMxcsrMaskOverflow = 0x0400;
inline constexpr uint32_t kMxcsrMasks = 0x1F80;
inline constexpr uint32_t kMxcsrRoundDown = 0x2000;
inline constexpr uint32_t kMxcsrRoundUp = 0x4000;
inline constexpr uint32_t kMxcsrRoundTowardZero = 0x6000;
inline constexpr uint32_t kMxcsrFtz = 0x8000;            // flush to zero

// x87 control word bits.
inline constexpr uint16_t kX87MaskInvalid = 0x0001;
inline constexpr uint16_t kX87MaskDivideByZero = 0x0004;
inline constexpr uint16_t kX87MaskOverflow = 0x0008;
inline constexpr uint16_t kX87Masks = 0x003F;
inline constexpr uint16_t kX87Precision = 0x0300;        // 00: 24 bits, 10: 53 bits, 11: 64 bits
inline constexpr uint16_t kX87Precision53 = 0x0200;
inline constexpr uint16_t kX87RoundDown = 0x0400;
inline constexpr uint16_t kX87RoundUp = 0x0800;
inline constexpr uint16_t kX87RoundTowardZero = 0x0C00;
// x87 status word: the six exception flags.
inline constexpr uint16_t kX87Flags = 0x003F;

// The calling thread's state now.
FloatState readFloatState();
// Makes `state` the calling thread's state: MXCSR whole, the x87 control
// word whole and the six x87 exception flags. Flags set together with their
// exceptions unmasked would trap on the next x87 instruction; callers set
// flags with masked exceptions only.
void setFloatState(const FloatState& state);

// "mxcsr 0x1f80 x87 0x037f/0x0000", for messages.
std::string describe(const FloatState& state);

}  // namespace qor::testing
