/*
 * Keeps panels and their controls in owned lists and serves them through plain C function
 * pointers. A call enters through a static entry, which finds the host of the current thread and
 * forwards to a virtual method, so a subclass sees it first. Handles are the addresses of owned
 * objects and are searched for in the lists before anything behind them is read. A refused call
 * leaves a line in the violations list and returns null, zero or nothing. Value calls share one
 * check and one copy routine.
 */
#include "standin/panel_service.h"

#include <algorithm>
#include <cstring>

namespace qor::standin {

namespace {

// A popup's item list is ended by a null pointer; a list without one is cut
// off here rather than read without end.
constexpr size_t kMostItems = 256;

// Names must match exactly, case included. Zero marks a class without a known value layout, and
// copyValueFields then copies nothing for it.
int32_t valueKindOfClass(const std::string& className) {
    if (className == "PopupControl") return kControlInteger;
    if (className == "FVecControl") return kControlVector;
    if (className == "FloatControl") return kControlFloat;
    return 0;
}

const char* kindName(int32_t kind) {
    switch (kind) {
        case kControlInteger: return "integer";
        case kControlFloat: return "float";
        case kControlVector: return "vector";
        default: return "unknown";
    }
}

// The value fields of a record of `kind`, copied bit for bit.
void copyValueFields(int32_t kind, const ControlValue& from, ControlValue& to) {
    // The kind word itself is left alone. A float touches number[0] only, so the other two numbers
    // in the target keep what they held.
    if (kind == kControlInteger)
        to.integer = from.integer;
    else if (kind == kControlFloat)
        std::memcpy(&to.number[0], &from.number[0], sizeof(double));
    else if (kind == kControlVector)
        std::memcpy(to.number, from.number, sizeof to.number);
}

}  // namespace

// The record's entries: plain C functions that carry no context, so each one
// finds the host bound to the calling thread. Without one there is nobody to
// record the call: it does nothing and gives nothing.
struct PanelServiceHost::Entries {
    static PanelHandle createPanel(const char* title, void* reserved) {
        PanelServiceHost* host = current();
        return host ? host->createPanel(title, reserved) : nullptr;
    }
    static void destroyPanel(PanelHandle panel) {
        if (PanelServiceHost* host = current()) host->destroyPanel(panel);
    }
    static int32_t openPanel(PanelHandle panel, int32_t flags) {
        PanelServiceHost* host = current();
        return host ? host->openPanel(panel, flags) : 0;
    }
    static PanelControl* addPanelControl(PanelHandle panel, const char* className,
                                         ControlDescription* description, const char* label) {
        PanelServiceHost* host = current();
        return host ? host->addPanelControl(panel, className, description, label) : nullptr;
    }
    static PanelControl* nextPanelControl(PanelHandle panel, PanelControl* after) {
        PanelServiceHost* host = current();
        return host ? host->nextPanelControl(panel, after) : nullptr;
    }
    static void getControlValue(PanelControl* control, int32_t selector, ControlValue* value) {
        if (PanelServiceHost* host = current()) host->getControlValue(control, selector, value);
    }
    static void setControlValue(PanelControl* control, int32_t selector, ControlValue* value) {
        if (PanelServiceHost* host = current()) host->setControlValue(control, selector, value);
    }
};

// The base makes this host current before the record is filled. The two value functions are not
// set here: they belong to each control's own record and are set in addPanelControl.
PanelServiceHost::PanelServiceHost(PanelUser* user) : ThreadBinding(this), user_(user) {
    record_.createPanel = Entries::createPanel;
    record_.destroyPanel = Entries::destroyPanel;
    record_.openPanel = Entries::openPanel;
    record_.addPanelControl = Entries::addPanelControl;
    record_.nextPanelControl = Entries::nextPanelControl;
}

// Members go before the base, so panels never destroyed by the module are released first, and then
// the previously bound host becomes current again.
PanelServiceHost::~PanelServiceHost() = default;

// Keeps the first 32 messages and drops later ones, so a caller that repeats a bad call cannot
// grow the list without end. A size of 32 means "at least 32".
void PanelServiceHost::violation(std::string what) {
    if (violations_.size() < 32) violations_.push_back(std::move(what));
}

// Compares addresses only and never reads through the handle, so a null or already destroyed one
// can be passed in.
StandinPanel* PanelServiceHost::findPanel(PanelHandle handle) const {
    for (const auto& panel : panels_)
        if (panel.get() == handle) return panel.get();
    return nullptr;
}

// Searches every panel, since a control handle does not say which panel owns it. The index counts
// within that panel.
PanelServiceHost::ControlPlace PanelServiceHost::locate(const PanelControl* control) const {
    for (const auto& panel : panels_)
        for (size_t i = 0; i < panel->controls_.size(); ++i)
            if (&panel->controls_[i]->record == control) return {panel.get(), i};
    return {};
}

PanelHandle PanelServiceHost::createPanel(const char* title, void* reserved) {
    // Neither complaint stops the call: a panel is still made, with an empty title if none was
    // given.
    if (!title) violation("createPanel without a title");
    if (reserved) violation("createPanel with a nonzero second argument");
    panels_.push_back(std::make_unique<StandinPanel>(title ? title : ""));
    return panels_.back().get();
}

void PanelServiceHost::destroyPanel(PanelHandle panel) {
    auto it = std::find_if(panels_.begin(), panels_.end(), [&](const auto& p) { return p.get() == panel; });
    if (it == panels_.end()) {
        violation("destroyPanel of an unknown panel");
        return;
    }
    // Frees the panel with its controls, so their handles stop being found too. Other panels keep
    // their addresses, because only the owning pointers shift.
    panels_.erase(it);
}

int32_t PanelServiceHost::openPanel(PanelHandle panel, int32_t) {
    StandinPanel* target = findPanel(panel);
    // Checked before the user, so an unknown panel is reported even when no user is set.
    if (!target) {
        violation("openPanel of an unknown panel");
        return 0;
    }
    return user_ ? user_->open(*target) : 0;
}

PanelControl* PanelServiceHost::addPanelControl(PanelHandle panel, const char* className,
                                                const ControlDescription* description, const char* label) {
    StandinPanel* target = findPanel(panel);
    if (!target) {
        violation("addPanelControl to an unknown panel");
        return nullptr;
    }
    if (!className || !description || !label) {
        violation("addPanelControl without a class name, description or label");
        return nullptr;
    }
    // Each control has its own heap block, so the handle given out stays valid while the vector of
    // owners grows.
    auto control = std::make_unique<StandinPanel::Control>();
    control->record.getControlValue = Entries::getControlValue;
    control->record.setControlValue = Entries::setControlValue;
    ControlState& state = control->state;
    state.className = className;
    state.label = label;
    // This copies the items pointer, not the list behind it. Once the module's list may be gone,
    // read the texts from state.items.
    state.description = *description;
    // Only a popup's items are read as a list of texts. With 300 texts before the null, the first
    // 256 are kept.
    if (description->kind == kControlKindPopup && description->items)
        for (size_t i = 0; i < kMostItems && description->items[i]; ++i)
            state.items.emplace_back(description->items[i]);
    state.value.kind = valueKindOfClass(state.className);
    target->controls_.push_back(std::move(control));
    return &target->controls_.back()->record;
}

PanelControl* PanelServiceHost::nextPanelControl(PanelHandle panel, PanelControl* after) {
    StandinPanel* target = findPanel(panel);
    if (!target) {
        violation("nextPanelControl of an unknown panel");
        return nullptr;
    }
    auto& controls = target->controls_;
    // Starts the walk; an empty panel ends it at once.
    if (!after) return controls.empty() ? nullptr : &controls.front()->record;
    const ControlPlace place = locate(after);
    // One test covers two cases: an unknown handle gives a null panel, a foreign one gives another
    // panel, and neither equals target.
    if (place.panel != target) {
        violation("nextPanelControl after a control not of this panel");
        return nullptr;
    }
    // With three controls, index 1 leads to index 2, and index 2 gives 3 < 3, which is false, so
    // the walk ends with null.
    return place.index + 1 < controls.size() ? &controls[place.index + 1]->record : nullptr;
}

// The checks run in a fixed order and stop at the first failure, so one call records at most one
// violation. The null check must precede the kind check, which reads the record.
ControlState* PanelServiceHost::valueTarget(PanelControl* control, int32_t selector, const ControlValue* value,
                                            const char* op) {
    const ControlPlace place = locate(control);
    if (!place.panel) {
        violation(std::string(op) + " of an unknown control");
        return nullptr;
    }
    if (selector != kControlValueSelector) {
        violation(std::string(op) + " with selector " + std::to_string(selector));
        return nullptr;
    }
    if (!value) {
        violation(std::string(op) + " without a value record");
        return nullptr;
    }
    ControlState& state = place.panel->control(place.index);
    // A vector record set on a float control is refused as "setControlValue of a vector record on
    // a FloatControl". A record of kind 0 passes on a control of an unknown class, but no value is
    // copied.
    if (value->kind != state.value.kind) {
        violation(std::string(op) + " of a " + kindName(value->kind) + " record on a " + state.className);
        return nullptr;
    }
    return &state;
}

// The copy uses the caller's kind, which valueTarget has found equal to the control's. On refusal
// the caller's record keeps its contents.
void PanelServiceHost::getControlValue(PanelControl* control, int32_t selector, ControlValue* value) {
    if (ControlState* state = valueTarget(control, selector, value, "getControlValue"))
        copyValueFields(value->kind, state->value, *value);
}

void PanelServiceHost::setControlValue(PanelControl* control, int32_t selector, ControlValue* value) {
    if (ControlState* state = valueTarget(control, selector, value, "setControlValue"))
        copyValueFields(value->kind, *value, state->value);
}

}  // namespace qor::standin
