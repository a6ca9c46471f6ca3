#include "bench/module_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "persist/settings_record.h"
#include "standin/module_loader.h"

namespace qor::bench {

namespace {

// A module file and its activated filter server.
struct OpenModule {
    standin::LoadedModule module;
    standin::FilterServer server;
    explicit OpenModule(const std::string& path) : module(path), server(module) {}
};

}  // namespace

std::string floorModuleBesideExecutable() {
    return std::filesystem::path(standin::moduleBesideExecutable()).replace_filename("qor_floor.p").string();
}

const standin::FilterServer& loadedFilterServer(const std::string& path) {
    static std::map<std::string, std::unique_ptr<OpenModule>> modules;
    std::unique_ptr<OpenModule>& open = modules[path];
    if (!open) {
        try {
            open = std::make_unique<OpenModule>(path);
        } catch (const standin::ModuleError& e) {
            std::fprintf(stderr, "qor_bench: %s\n", e.what());
            std::exit(2);
        }
    }
    return open->server;
}

standin::FilterInstanceHandle instanceWith(const std::string& path, const filter::FilterInstance& settings,
                                           const char* name) {
    persist::RecordBytes record;
    persist::writeRecord(settings, record);
    standin::FilterInstanceHandle instance = loadedFilterServer(path).create();
    instance.load(record);
    if (std::memcmp(instance.save().data(), record, sizeof record) != 0) {
        std::fprintf(stderr, "qor_bench: the settings of %s do not survive their record\n", name);
        std::exit(2);
    }
    return instance;
}

}  // namespace qor::bench
