// The "ImageFilterInterface" activation: finds the host's message and panel
// services, builds the five-control panel, shows it modally, and copies the
// edited values into the instance only when the user accepts.
//
// The panel services are outside the module and may fail to give a panel or
// a control. The activation never calls through a null handle: it checks
// every panel and control it is given, destroys whatever panel it created,
// and tells the user through showError. The instance changes only when the
// user accepted a fully built panel and every control could be read back;
// the values are gathered into a copy first and committed together, so a
// read-back that breaks off halfway leaves the instance as it was.
//
// Result codes: 2 when a service is missing or the panel services cannot
// build the panel (it is never shown); 0 once the panel has been shown,
// whether the edits were accepted, dropped, or could not be read back.
#include "panel/options_panel.h"

#include <cstring>

#include "panel/control_records.h"
#include "panel/panel_layout.h"

namespace qor::panel {

namespace {

using filter::FilterInstance;

constexpr char kMessagesService[] = "Info Messages";
constexpr char kPanelService[] = "LWPanelServices";
constexpr char kPanelTitle[] = "Qor Image Processor";

constexpr char kNoPanelServiceLine1[] = "Unable to activate globalLWPanelServices";
constexpr char kNoPanelServiceLine2[] = "   Please add plugin lwpanels.p";
constexpr char kNotBuiltLine1[] = "Unable to build the Qor Image Processor panel";
constexpr char kNotBuiltLine2[] = "   The panel services gave no panel or control";
constexpr char kNotReadLine1[] = "Unable to read the Qor Image Processor panel";
constexpr char kNotReadLine2[] = "   The settings were left as they were";

// The words the panel services are handed for the modal open and in every
// control description; what they select is the services' own affair.
constexpr int32_t kOpenFlags = 3;
constexpr int32_t kControlOption = 2;

void tellUser(const MessageService& messages, const char* line1, const char* line2) {
    if (messages.showError) messages.showError(line1, line2);
}

// A service record without the five operations the panel needs cannot build
// it; calling through one of its null words would crash the host.
bool canBuildPanels(const PanelService& panels) {
    return panels.createPanel && panels.destroyPanel && panels.openPanel && panels.addPanelControl &&
           panels.nextPanelControl;
}

// The control after `after` (after none: the first), or null when the
// services give none, or give one whose value operations are missing.
PanelControl* nextControl(const PanelService& panels, PanelHandle panel, PanelControl* after) {
    PanelControl* control = panels.nextPanelControl(panel, after);
    if (!control || !control->getControlValue || !control->setControlValue) return nullptr;
    return control;
}

// Adds the five controls through the one module-wide description: all three
// words before the popup, only the kind code before each later control.
void addControls(const PanelService& panels, PanelHandle panel) {
    controlDescription.kind = kPanelControls[0].descriptionKind;
    controlDescription.items = kEffectItems;
    controlDescription.option = kControlOption;
    for (int i = 0; i < kPanelControlCount; ++i) {
        if (i > 0) controlDescription.kind = kPanelControls[i].descriptionKind;
        // What the add returns is not kept: the controls are reached only by
        // walking them, which is what the services promise to keep in order.
        panels.addPanelControl(panel, kPanelControls[i].className, &controlDescription, kPanelControls[i].label);
    }
}

// Hands each control its fields of `instance`. False when a control is
// missing: the panel is then not fully built and must not be shown.
bool loadControls(const PanelService& panels, PanelHandle panel, const FilterInstance& instance) {
    PanelControl* control = nullptr;
    for (int i = 0; i < kPanelControlCount; ++i) {
        control = nextControl(panels, panel, control);
        if (!control) return false;
        control->setControlValue(control, kControlValueSelector, &loadValueRecord(i, instance));
    }
    return true;
}

// Reads every control back into `edited`. False when a control is missing;
// `edited` is then incomplete and must be thrown away.
bool readControls(const PanelService& panels, PanelHandle panel, FilterInstance& edited) {
    PanelControl* control = nullptr;
    for (int i = 0; i < kPanelControlCount; ++i) {
        control = nextControl(panels, panel, control);
        if (!control) return false;
        control->getControlValue(control, kControlValueSelector, &valueRecordOf(i));
        storeValueRecord(i, edited);
    }
    return true;
}

int32_t runPanel(const PanelService& panels, const MessageService& messages, FilterInstance& instance) {
    PanelHandle panel = panels.createPanel(kPanelTitle, nullptr);
    if (!panel) {
        tellUser(messages, kNotBuiltLine1, kNotBuiltLine2);
        return kActivateNoService;
    }
    addControls(panels, panel);

    int32_t result = kActivateOk;
    if (!loadControls(panels, panel, instance)) {
        tellUser(messages, kNotBuiltLine1, kNotBuiltLine2);
        result = kActivateNoService;
    } else if (panels.openPanel(panel, kOpenFlags) != 0) {
        FilterInstance edited;
        std::memcpy(&edited, &instance, sizeof edited);
        if (readControls(panels, panel, edited))
            std::memcpy(&instance, &edited, sizeof instance);
        else
            tellUser(messages, kNotReadLine1, kNotReadLine2);
    }
    panels.destroyPanel(panel);
    return result;
}

}  // namespace

int32_t activateInterface(int32_t, GlobalLookup lookup, FilterInstance& instance) noexcept {
    if (!lookup) return kActivateNoService;
    const auto* messages = static_cast<const MessageService*>(lookup(kMessagesService, 0));
    // Without a message service nothing can be shown, not even why.
    if (!messages) return kActivateNoService;
    const auto* panels = static_cast<const PanelService*>(lookup(kPanelService, 0));
    if (!panels) {
        tellUser(*messages, kNoPanelServiceLine1, kNoPanelServiceLine2);
        return kActivateNoService;
    }
    if (!canBuildPanels(*panels)) {
        tellUser(*messages, kNotBuiltLine1, kNotBuiltLine2);
        return kActivateNoService;
    }
    return runPanel(*panels, *messages, instance);
}

}  // namespace qor::panel
