#include "tests/reliability/stack_probe.h"

#include <cstdint>

#if defined(_WIN32)
#include <malloc.h>
#else
#include <alloca.h>
#endif

// The painting and the scan work on stack that belongs to no live frame;
// AddressSanitizer must not instrument them.
#if defined(__clang__) || defined(__GNUC__)
#define QOR_NO_SANITIZE __attribute__((no_sanitize("address", "undefined"), noinline))
#endif

namespace qor::testing {

namespace {

constexpr uint8_t kPaint = 0xA5;

uintptr_t stackPointer() {
    uintptr_t sp;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(sp));
#else
    asm volatile("mov %%esp, %0" : "=r"(sp));
#endif
    return sp;
}

// Paints kPaintedStack bytes just below this function's frame and returns
// the lowest painted address.
QOR_NO_SANITIZE uintptr_t paintBelow() {
    auto* area = static_cast<volatile uint8_t*>(alloca(kPaintedStack));
    for (size_t i = kPaintedStack; i-- > 0;) area[i] = kPaint;
    return reinterpret_cast<uintptr_t>(area);
}

// The lowest address from `bottom` up whose byte is no longer the paint.
QOR_NO_SANITIZE uintptr_t lowestTouched(uintptr_t bottom) {
    const auto* p = reinterpret_cast<const volatile uint8_t*>(bottom);
    size_t i = 0;
    while (i < kPaintedStack && p[i] == kPaint) ++i;
    return bottom + i;
}

}  // namespace

QOR_NO_SANITIZE size_t stackUsedBy(void (*call)(void* context), void* context) {
    const uintptr_t bottom = paintBelow();
    const uintptr_t top = stackPointer();
    call(context);
    const uintptr_t deepest = lowestTouched(bottom);
    return top > deepest ? size_t(top - deepest) : 0;
}

}  // namespace qor::testing
