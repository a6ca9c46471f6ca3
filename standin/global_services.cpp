/*
 * Keeps the offered services and the log of requested names in a single table, and takes its mutex
 * in every function that touches it. The table stores bare pointers and never frees a service.
 */
#include "standin/global_services.h"

#include <map>
#include <mutex>

namespace qor::standin {

namespace {

struct Table {
    std::mutex lock;
    std::map<std::string, void*> services;
    std::vector<std::string> lookups;
};

// Built on first use, so it is ready even for a call made during static initialization.
Table& table() {
    static Table t;
    return t;
}

}  // namespace

void offerService(const std::string& name, void* service) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    if (service)
        t.services[name] = service;
    else
        t.services.erase(name);
}

void resetServices() {
    Table& t = table();
    std::lock_guard guard(t.lock);
    t.services.clear();
    t.lookups.clear();
}

std::vector<std::string> lookupsMade() {
    Table& t = table();
    std::lock_guard guard(t.lock);
    return t.lookups;
}

extern "C" void* standinGlobalLookup(const char* name, int32_t) {
    if (!name) return nullptr;
    Table& t = table();
    std::lock_guard guard(t.lock);
    // Logged before the search, so names nobody offered appear too.
    t.lookups.emplace_back(name);
    auto it = t.services.find(name);
    return it == t.services.end() ? nullptr : it->second;
}

}  // namespace qor::standin
