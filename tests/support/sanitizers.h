// QOR_UNDER_ASAN is 1 when the test program is built with AddressSanitizer
// (GCC says so with __SANITIZE_ADDRESS__, clang with __has_feature). Tests
// of what the module costs the host's process (its stack, its memory over
// many loads) measure the sanitizer there, not the module, and skip.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_UNDER_ASAN 1
#endif
#endif
