// What the statically linked C++ runtime takes when the module is loaded,
// given back when it is unloaded.
//
// The Windows DLL carries its own copy of the C++ runtime (-static-libstdc++).
// That runtime's exception support, which the number conversions of persist/
// bring in although the module never throws, allocates an emergency pool for
// exceptions thrown when memory runs out (about 19 KB in a 32-bit build) as
// the DLL is loaded, and never frees it: every load and unload of the DLL
// would leave one behind. The runtime's own release function frees it; a
// static object's destructor calls it, which runs as the DLL is unloaded
// (and, in a program that links the module's code, at exit), when no code
// of the module can throw any more.
//
// Only where the runtime is the module's own copy: in the Linux builds the
// C++ runtime is the process's shared library, and its pool is the host's.
#if defined(QOR_STATIC_CXX_RUNTIME)

namespace __gnu_cxx {
// libstdc++'s release of the emergency pool, made for leak checkers; it
// has no header.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace qor::host {
namespace {

struct RuntimeRelease {
    RuntimeRelease() = default;
    RuntimeRelease(const RuntimeRelease&) = delete;
    RuntimeRelease& operator=(const RuntimeRelease&) = delete;
    ~RuntimeRelease() { __gnu_cxx::__freeres(); }
};

const RuntimeRelease release;

}  // namespace
}  // namespace qor::host

#endif
