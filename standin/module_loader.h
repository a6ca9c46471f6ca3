// The stand-in host's loader: opens a module file the way the host does and
// refuses, by name, anything that is not a module.
//
// It looks up the exported record `_mod_descrip` and nothing else, checks its
// magic and version words, calls the startup function, and finds servers in
// the server table by class and server name. The shutdown function is called
// and the library closed when the LoadedModule goes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "interface/host_records.h"

namespace qor::standin {

enum class LoadFailure {
    kNoSuchFile,
    kNotLoadable,
    kNoHeader,
    kBadMagic,
    kBadVersion,
    kNoServer,
    kActivationRefused,
    kNullHandler,
};

// What went wrong, with a message that names the file and the reason.
class ModuleError : public std::runtime_error {
public:
    ModuleError(LoadFailure failure, const std::string& message)
        : std::runtime_error(message), failure_(failure) {}
    LoadFailure failure() const { return failure_; }

private:
    LoadFailure failure_;
};

class LoadedModule {
public:
    // Opens and starts the module at `path`. Throws ModuleError.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::string& path() const { return path_; }
    const ModuleHeader& header() const { return *header_; }
    // What moduleStartup returned.
    int32_t startupResult() const { return startupResult_; }

    // The activation function of the named server, or null when the table
    // has no such entry.
    [[nodiscard]] ActivateFunction findServer(std::string_view className, std::string_view serverName) const;
    // The same, but a missing server throws ModuleError(kNoServer).
    [[nodiscard]] ActivateFunction requireServer(std::string_view className, std::string_view serverName) const;

private:
    std::string path_;
    void* library_ = nullptr;
    const ModuleHeader* header_ = nullptr;
    int32_t startupResult_ = 0;
};

// The two servers this project's module registers.
inline constexpr std::string_view kFilterClass = "ImageFilterHandler";
inline constexpr std::string_view kInterfaceClass = "ImageFilterInterface";
inline constexpr std::string_view kServerName = "Qor_ImageProc";

// The module file built beside the running program (tests and tools live in
// the same folder as the module in every build).
std::string moduleBesideExecutable();

}  // namespace qor::standin
