// Whether the test program runs under a tool that changes what the tests of
// the module's cost to the host's process measure (its stack, its memory
// over many loads, the floating-point state of its thread):
//
//   QOR_UNDER_ASAN        1 when built with AddressSanitizer (GCC says so
//                         with __SANITIZE_ADDRESS__, clang with
//                         __has_feature): its frames and memory are the
//                         sanitizer's, not the module's;
//   QOR_UNDER_VALGRIND()  true at run time under valgrind: its simulated CPU
//                         keeps neither flush-to-zero, denormals-are-zero,
//                         unmasked exceptions, status flags nor the x87's
//                         precision, a load takes a tenth of a second, and
//                         memcheck calls a read below the stack pointer an
//                         error.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_UNDER_ASAN 1
#endif
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define QOR_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define QOR_UNDER_VALGRIND() false
#endif
