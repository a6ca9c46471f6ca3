/*
 * Wraps the panel host so that each operation leaves an entry in a call log, and plays a user who
 * edits panels from a script. The overrides record arguments and positions and pass the call to
 * the base host, except where a scripted failure replaces it. When a panel is opened, the base
 * host calls the user, who copies the panel's state, runs the stored edits and gives the fixed
 * answer. Entries can then be turned into text lines that hold positions instead of addresses, so
 * logs of separate runs can be compared.
 */
#include "standin/scripted_panel.h"

#include <cstdio>

namespace qor::standin {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string position(int32_t control) {
    if (control == PanelCall::kNone) return "none";
    if (control == PanelCall::kUnknown) return "unknown";
    return std::to_string(control);
}

// Seventeen significant digits tell any two finite doubles apart: 1 prints as "1", 0.1 as
// "0.10000000000000001". The longest such text has 24 characters, so the buffer is ample.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The value fields of the record's kind; the kind word itself when unknown.
std::string valueText(const ControlValue& value) {
    switch (value.kind) {
        case kControlInteger: return "integer " + std::to_string(value.integer);
        case kControlFloat: return "float " + number(value.number[0]);
        case kControlVector:
            return "vector " + number(value.number[0]) + " " + number(value.number[1]) + " " +
                   number(value.number[2]);
        default: return "kind " + std::to_string(value.kind);
    }
}

}  // namespace

// Each kind has its own case and there is no default; the "?" at the end is reached only by a
// value outside the enum.
std::string describe(const PanelCall& call) {
    switch (call.kind) {
        case PanelCall::kCreate: return "create " + quoted(call.text) + (call.panel ? "" : " -> null");
        case PanelCall::kDestroy: return "destroy";
        case PanelCall::kOpen:
            return "open flags " + std::to_string(call.flags) + " -> " + std::to_string(call.result);
        case PanelCall::kAdd:
            return "add " + quoted(call.text) + " " + quoted(call.label) + " kind " +
                   std::to_string(call.description.kind) + " option " + std::to_string(call.description.option);
        case PanelCall::kNext: return "next after " + position(call.control) + " -> " + position(call.result);
        case PanelCall::kGet:
            return "get " + position(call.control) + " selector " + std::to_string(call.selector) + " " +
                   valueText(call.value);
        case PanelCall::kSet:
            return "set " + position(call.control) + " selector " + std::to_string(call.selector) + " " +
                   valueText(call.value);
    }
    return "?";
}

std::vector<PanelCall> ScriptedPanelHost::callsOf(PanelCall::Kind kind) const {
    std::vector<PanelCall> found;
    for (const PanelCall& call : calls_)
        if (call.kind == kind) found.push_back(call);
    return found;
}

std::vector<std::string> ScriptedPanelHost::log() const {
    std::vector<std::string> lines;
    for (const PanelCall& call : calls_) lines.push_back(describe(call));
    return lines;
}

// Positions count within the control's own panel, so the first controls of two panels both give 0.
// A control of a destroyed panel gives kUnknown.
int32_t ScriptedPanelHost::positionOf(const PanelControl* control) const {
    if (!control) return PanelCall::kNone;
    const ControlPlace place = locate(control);
    return place.panel ? int32_t(place.index) : PanelCall::kUnknown;
}

PanelHandle ScriptedPanelHost::createPanel(const char* title, void* reserved) {
    PanelCall call{.kind = PanelCall::kCreate, .text = title ? title : ""};
    // With nullPanel set the base is not called, so no panel is made and no violation is recorded,
    // even for a null title.
    call.panel = nullPanel ? nullptr : PanelServiceHost::createPanel(title, reserved);
    calls_.push_back(call);
    return call.panel;
}

void ScriptedPanelHost::destroyPanel(PanelHandle panel) {
    calls_.push_back({.kind = PanelCall::kDestroy, .panel = panel});
    PanelServiceHost::destroyPanel(panel);
}

int32_t ScriptedPanelHost::openPanel(PanelHandle panel, int32_t flags) {
    // Logged before the user answers, so the log keeps the order of calls.
    calls_.push_back({.kind = PanelCall::kOpen, .panel = panel, .flags = flags});
    // An index, not a reference: calls made while the user has the panel open may grow calls_ and
    // move its entries. Until the answer is stored, the entry's result reads 0.
    const size_t at = calls_.size() - 1;
    const int32_t answer = PanelServiceHost::openPanel(panel, flags);
    calls_[at].result = answer;
    return answer;
}

PanelControl* ScriptedPanelHost::addPanelControl(PanelHandle panel, const char* className,
                                                 const ControlDescription* description, const char* label) {
    // Logged before the base checks the arguments, so refused adds appear too. Null texts are
    // logged as empty, and a null description leaves the entry's words at zero.
    PanelCall call{.kind = PanelCall::kAdd, .panel = panel};
    call.text = className ? className : "";
    call.label = label ? label : "";
    if (description) call.description = *description;
    call.record = description;
    calls_.push_back(call);
    return PanelServiceHost::addPanelControl(panel, className, description, label);
}

PanelControl* ScriptedPanelHost::nextPanelControl(PanelHandle panel, PanelControl* after) {
    PanelCall call{.kind = PanelCall::kNext, .panel = panel, .control = positionOf(after)};
    // Counts every call, including the one that fails. With nullControlAtCall 2, the second call
    // yields null and the third works normally again; 0 never matches, as the first count is 1.
    const bool yieldNull = ++nextCalls_ == nullControlAtCall;
    PanelControl* next = yieldNull ? nullptr : PanelServiceHost::nextPanelControl(panel, after);
    // A forced null and a real end of the walk both log as kNone.
    call.result = positionOf(next);
    calls_.push_back(call);
    return next;
}

void ScriptedPanelHost::getControlValue(PanelControl* control, int32_t selector, ControlValue* value) {
    // The base runs first so that the entry holds what the module gets back. If the call is
    // refused, the entry shows the record as it was handed in.
    PanelServiceHost::getControlValue(control, selector, value);
    PanelCall call{.kind = PanelCall::kGet, .record = value, .selector = selector, .control = positionOf(control)};
    if (value) call.value = *value;
    calls_.push_back(call);
}

void ScriptedPanelHost::setControlValue(PanelControl* control, int32_t selector, ControlValue* value) {
    PanelCall call{.kind = PanelCall::kSet, .record = value, .selector = selector, .control = positionOf(control)};
    if (value) call.value = *value;
    calls_.push_back(call);
    PanelServiceHost::setControlValue(control, selector, value);
}

// The edit is stored with copies of its arguments and runs at every later open. The position is
// checked then, because no panel is known yet.
void ScriptedUser::setInteger(size_t control, int32_t value) {
    edits_.push_back([=](StandinPanel& panel) {
        if (control < panel.controlCount()) panel.control(control).value.integer = value;
    });
}

void ScriptedUser::setNumbers(size_t control, std::vector<double> values) {
    edits_.push_back([=](StandinPanel& panel) {
        if (control >= panel.controlCount()) return;
        // Values past the third are ignored, and missing ones leave their numbers alone: {5}
        // changes number[0] only.
        for (size_t i = 0; i < values.size() && i < 3; ++i) panel.control(control).value.number[i] = values[i];
    });
}

int32_t ScriptedUser::open(StandinPanel& panel) {
    ShownPanel seen{panel.title(), {}};
    // Copies the controls before any edit runs, so shown() keeps the state the module prepared.
    // The edits then change the live panel even when the answer is zero.
    for (size_t i = 0; i < panel.controlCount(); ++i) seen.controls.push_back(panel.control(i));
    shown_.push_back(std::move(seen));
    for (const auto& edit : edits_) edit(panel);
    return answer;
}

// The services member is declared last, so the records offered here already exist, and it is
// destroyed before the hosts that own them.
ScriptedInterfaceHost::ScriptedInterfaceHost(InterfaceHostOptions options) {
    if (options.offerMessages) services_.offer("Info Messages", messages.record());
    if (options.offerPanels) services_.offer("LWPanelServices", panels.record());
}

}  // namespace qor::standin
