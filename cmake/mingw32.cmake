# The real deliverable: a 32-bit Windows DLL from the i686 mingw-w64 toolchain.
# Its test programs run under wine.
#
# Everything compiles with the posix threads variant, whose C++ library has
# std::thread and std::mutex (GoogleTest needs them). The module DLL alone is
# linked against the win32 threads variant's runtime (QOR_DLL_RUNTIME_CXX,
# see the top CMakeLists.txt): the posix variant's, linked statically into the
# DLL, pulls in the winpthread library, which takes a TLS slot at every load
# and never frees it, so a host that loads and unloads the module runs out of
# slots after about a thousand loads. The two variants are the same compiler
# with the same ABI; their libraries differ only in how they make threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(QOR_DLL_RUNTIME_CXX i686-w64-mingw32-g++-win32)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(QOR_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QOR_WINE})
