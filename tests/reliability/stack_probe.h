// How much stack one call needs below its caller's stack pointer.
//
// The stack below the caller is painted with a pattern first; after the call
// the lowest byte that no longer holds it marks the call's deepest reach.
// A write that happens to store the pattern byte itself at the very bottom
// would be missed, so a figure may be a few bytes short, never long. The
// painting goes from the top down, so a Windows stack commits its pages in
// order through its guard page.
#pragma once

#include <cstddef>

namespace qor::testing {

// How deep the stack is painted: a call that reaches the bottom reports at
// least this much.
inline constexpr size_t kPaintedStack = 96 * 1024;

// Bytes of stack `call(context)` used, its return address and everything it
// called included.
size_t stackUsedBy(void (*call)(void* context), void* context);

// The same for any callable.
template <class Call>
size_t stackUsedBy(Call& call) {
    return stackUsedBy([](void* c) { (*static_cast<Call*>(c))(); }, &call);
}

}  // namespace qor::testing
