// The one export macro. The module exports `_mod_descrip` and nothing else;
// every other symbol is hidden (Linux: -fvisibility=hidden and a version
// script; Windows: only what is marked dllexport leaves the DLL).
#pragma once

#if defined(_WIN32)
#define QOR_EXPORT __declspec(dllexport)
#else
#define QOR_EXPORT __attribute__((visibility("default")))
#endif
