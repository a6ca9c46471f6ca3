// The stand-in host's global services: what its GlobalLookup hands out.
//
// The lookup the host passes to an activation takes no context, so the
// services live in one process-wide table. Tests and tools register what a
// host would offer ("Info Messages", "LWPanelServices", ...) before they
// activate a server, and can read back which names were asked for.
#pragma once

#include <string>
#include <vector>

#include "interface/host_records.h"

namespace qor::standin {

// Offers `service` under `name` (null withdraws it).
void offerService(const std::string& name, void* service);
// Withdraws every service and forgets the lookups made so far.
void resetServices();
// The names asked for since the last reset, in order.
std::vector<std::string> lookupsMade();

// The GlobalLookup handed to activations.
extern "C" void* standinGlobalLookup(const char* name, int32_t useMode);

// Sets up services for the duration of a scope and resets them after.
class ScopedServices {
public:
    ScopedServices() { resetServices(); }
    ~ScopedServices() { resetServices(); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;
    void offer(const std::string& name, void* service) { offerService(name, service); }
};

}  // namespace qor::standin
