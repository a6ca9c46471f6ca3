// The module's own floating-point environment for the length of one host call.
//
// The host's thread may be in any floating-point state when it calls in:
// flush-to-zero or denormals-are-zero set in MXCSR (renderers set them),
// exceptions unmasked (debug builds), a directed rounding mode, or, in 32-bit
// builds, the x87 unit at 24-bit precision (many Windows hosts leave it so).
// Each of these changes bytes, records or panel values, or traps inside the
// module. Every entry point that computes holds one FloatEnvironment for its
// whole body:
//
//   on entry   the host's MXCSR (and in 32-bit builds its whole x87
//              environment) is saved, and the module's state is set:
//              MXCSR round to nearest, no flush-to-zero, no
//              denormals-are-zero, every exception masked, no flag raised;
//              x87 53-bit precision, round to nearest, every exception
//              masked, no flag raised;
//   on leaving the saved state is loaded back as it was, status flags
//              included, so the flags the module's arithmetic raised never
//              reach the host.
//
// The x87 matters in 32-bit builds although the module computes with SSE2:
// the 32-bit calling convention returns doubles on the x87 stack, and the
// C++ runtime's number conversions (std::from_chars) do their arithmetic
// there.
//
// The host's callbacks made during the call (fetchLine, putPixel, readBytes,
// the panel services) run in the module's state. Switching back around each
// of them would cost more than the pixel's own work, and the module's state
// is the most forgiving one: nothing traps, nothing is flushed.
//
// The state is switched by volatile asm with a memory clobber. The compiler
// does not know that MXCSR governs arithmetic, so the guard must not share a
// function with floating-point work it could move across the switch: the
// entry points hold it around calls into other files, which it cannot move.
#pragma once

#include <cstdint>

namespace qor::host {

// MXCSR: the six exception masks (bits 7-12) set; rounding (bits 13-14)
// to nearest; flush-to-zero (bit 15), denormals-are-zero (bit 6) and the
// six flags (bits 0-5) clear.
inline constexpr uint32_t kModuleMxcsr = 0x1F80;
// x87 control word: the six exception masks (bits 0-5) set; precision
// (bits 8-9) 53 bits; rounding (bits 10-11) to nearest; bit 6, which has no
// use, set as FNINIT leaves it.
inline constexpr uint16_t kModuleX87Control = 0x027F;

class FloatEnvironment {
public:
    FloatEnvironment() noexcept {
#if defined(__i386__) || defined(__x86_64__)
        const uint32_t mxcsr = kModuleMxcsr;
        asm volatile("stmxcsr %0" : "=m"(hostMxcsr_) : : "memory");
        asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#endif
#if defined(__i386__)
        // FNSTENV saves the control, status and tag words and masks every
        // exception; FNCLEX then clears the flags, so an exception the host
        // left pending cannot fire inside the module.
        const uint16_t control = kModuleX87Control;
        asm volatile("fnstenv %0\n\tfnclex" : "=m"(hostX87_) : : "memory");
        asm volatile("fldcw %0" : : "m"(control) : "memory");
#endif
    }

    ~FloatEnvironment() {
#if defined(__i386__)
        asm volatile("fldenv %0" : : "m"(hostX87_) : "memory");
#endif
#if defined(__i386__) || defined(__x86_64__)
        asm volatile("ldmxcsr %0" : : "m"(hostMxcsr_) : "memory");
#endif
    }

    FloatEnvironment(const FloatEnvironment&) = delete;
    FloatEnvironment& operator=(const FloatEnvironment&) = delete;

private:
    uint32_t hostMxcsr_ = 0;
#if defined(__i386__)
    // What FNSTENV stores in 32-bit protected mode: seven 32-bit words
    // (control, status, tag, instruction pointer and selector, operand
    // pointer and selector).
    uint32_t hostX87_[7] = {};
#endif
};

}  // namespace qor::host
