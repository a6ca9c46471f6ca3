// The stand-in's global services are one table for the whole process, so
// activations are made one at a time; each takes microseconds.
#include "tools/qor-filter/preview/module_panel.h"

#include <mutex>

#include "standin/global_services.h"
#include "standin/message_service.h"
#include "standin/panel_json.h"
#include "standin/panel_service.h"

namespace qor::tool {

namespace {

std::mutex activationLock;

// One activation with `user` answering. Throws ToolError, with what the
// module showed through "Info Messages", when the activation fails.
void activateWith(ActivateFunction activate, void* instance, standin::JsonPanelUser& user) {
    std::lock_guard<std::mutex> hold(activationLock);
    standin::ScopedServices services;
    standin::MessageHost messages;
    standin::PanelServiceHost panels(&user);
    services.offer("Info Messages", messages.record());
    services.offer("LWPanelServices", panels.record());
    // The interface server does not look at the version; 2 is the one the
    // filter server takes.
    const int32_t result = activate(2, standin::standinGlobalLookup, instance);
    if (result != kActivateOk) {
        std::string shown;
        for (const standin::ShownMessage& m : messages.errors()) shown += " " + m.line1 + " " + m.line2;
        throw ToolError("the module's options panel failed (result " + std::to_string(result) + ")" +
                        (shown.empty() ? "" : ":" + shown));
    }
    if (!user.opened()) throw ToolError("the module never opened its options panel");
}

}  // namespace

ModulePanel::ModulePanel(const standin::LoadedModule& module) {
    try {
        activate_ = module.requireServer(standin::kInterfaceClass, standin::kServerName);
    } catch (const standin::ModuleError& e) {
        throw ToolError(e.what());
    }
}

nlohmann::json ModulePanel::describe(const standin::FilterInstanceHandle& instance) const {
    standin::JsonPanelUser user(nullptr, 0);
    activateWith(activate_, instance.get(), user);
    return user.shown();
}

void ModulePanel::answer(const standin::FilterInstanceHandle& instance, const nlohmann::json& values, bool accept) const {
    standin::JsonPanelUser user(&values, accept ? 1 : 0);
    activateWith(activate_, instance.get(), user);
    if (!user.error().empty()) throw PanelValuesError(user.error());
}

}  // namespace qor::tool
