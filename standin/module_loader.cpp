/*
 * Opens a shared library, checks its exported header and starts it, with the system calls hidden
 * behind three small functions per platform. The constructor either leaves a started module or
 * throws with the library closed again. Server searches then walk the table the header points to,
 * so activation functions found there are usable only while the LoadedModule lives.
 */
#include "standin/module_loader.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace qor::standin {

namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& why) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) why = "the system loader refused it (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}
void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* openLibrary(const std::string& path, std::string& why) {
    // A path without a slash would be searched for on the library path.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
    // keeps the module's symbols from resolving those of other libraries.
    void* h = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        why = e ? e : "the system loader refused it";
    }
    return h;
}
void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
#endif

// Eight padded digits, so 0x300 prints as 0x00000300.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path) : path_(path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw ModuleError(LoadFailure::kNoSuchFile, path + ": no such module file");
    std::string why;
    library_ = openLibrary(path, why);
    if (!library_) throw ModuleError(LoadFailure::kNotLoadable, path + ": not a loadable library: " + why);
    header_ = static_cast<const ModuleHeader*>(findSymbol(library_, "_mod_descrip"));
    // The destructor does not run for an object whose constructor throws, so a refused library has
    // to be closed here.
    try {
        if (!header_)
            throw ModuleError(LoadFailure::kNoHeader, path + ": not a module: it exports no _mod_descrip");
        // The magic word comes first: until it matches, the other header fields mean nothing.
        if (header_->magic != kModuleMagic)
            throw ModuleError(LoadFailure::kBadMagic,
                              path + ": not a module: magic word " + hex(header_->magic) + ", expected " +
                                  hex(kModuleMagic));
        if (header_->version != 2 || header_->hostInterface != 0x300)
            throw ModuleError(LoadFailure::kBadVersion,
                              path + ": unsupported module version " + hex(header_->version) + "/" +
                                  hex(header_->hostInterface) + ", expected 2/0x300");
        if (!header_->startup || !header_->servers)
            throw ModuleError(LoadFailure::kNoHeader, path + ": module header has no startup or server table");
    } catch (...) {
        closeLibrary(library_);
        throw;
    }
    // Runs only after every check has passed. The result is stored for the caller to judge, and no
    // value of it makes loading fail.
    startupResult_ = header_->startup();
}

LoadedModule::~LoadedModule() {
    // Shutdown is code inside the library, so it has to run before the library is closed.
    if (header_ && header_->shutdown) header_->shutdown();
    closeLibrary(library_);
}

ActivateFunction LoadedModule::findServer(std::string_view className, std::string_view serverName) const {
    // Only an entry with all three fields null ends the table. One that lacks just a name is
    // stepped over, and the search goes on.
    for (const ServerEntry* e = header_->servers; e->className || e->serverName || e->activate; ++e) {
        if (e->className && e->serverName && className == e->className && serverName == e->serverName)
            return e->activate;
    }
    return nullptr;
}

ActivateFunction LoadedModule::requireServer(std::string_view className, std::string_view serverName) const {
    if (ActivateFunction f = findServer(className, serverName)) return f;
    throw ModuleError(LoadFailure::kNoServer, path_ + ": the module has no server " + std::string(className) +
                                                  " \"" + std::string(serverName) + "\"");
}

std::string moduleBesideExecutable() {
#if defined(_WIN32)
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self, n);
    // Keeps the trailing separator. With none in the path, npos + 1 wraps to 0 and the whole text
    // is erased, leaving a bare file name.
    dir.erase(dir.find_last_of("\\/") + 1);
    return dir + "qor_imageproc.p";
#else
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the bare name is returned, which `openLibrary` looks for in the
    // current directory.
    if (ec) return "qor_imageproc.p";
    return (self.parent_path() / "qor_imageproc.p").string();
#endif
}

}  // namespace qor::standin
