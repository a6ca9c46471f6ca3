#include "tests/reliability/float_state.h"

#include <cstdio>

namespace qor::testing {

namespace {

// What FNSTENV stores, in either mode the tests run in: the 32-bit
// protected-mode layout of seven words, control and status in the low
// halves of the first two.
struct X87Environment {
    uint32_t words[7];
};

}  // namespace

FloatState readFloatState() {
    FloatState state;
    uint16_t status;
    asm volatile("stmxcsr %0" : "=m"(state.mxcsr) : : "memory");
    asm volatile("fnstcw %0" : "=m"(state.x87Control) : : "memory");
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    state.x87Status = status & kX87Flags;
    return state;
}

void setFloatState(const FloatState& state) {
    X87Environment environment;
    asm volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment.words[0] = (environment.words[0] & 0xFFFF0000u) | state.x87Control;
    environment.words[1] = (environment.words[1] & ~uint32_t(kX87Flags | 0x80)) | (state.x87Status & kX87Flags);
    asm volatile("fldenv %0" : : "m"(environment) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(state.mxcsr) : "memory");
}

std::string describe(const FloatState& state) {
    char text[64];
    std::snprintf(text, sizeof text, "mxcsr 0x%04x x87 0x%04x/0x%04x", unsigned(state.mxcsr),
                  unsigned(state.x87Control), unsigned(state.x87Status));
    return text;
}

}  // namespace qor::testing
