// The scripted side of the panel services, for tests and fuzz targets: a
// panel host that records every call with its arguments and can be told to
// fail, a user that answers from a script, and the whole set of services an
// options-panel activation meets, offered for one scope.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interface/host_records.h"
#include "standin/global_services.h"
#include "standin/message_service.h"
#include "standin/panel_service.h"

namespace qor::standin {

// One call the module made to the panel services, with its arguments as they
// were at the moment of the call.
struct PanelCall {
    enum Kind { kCreate, kDestroy, kOpen, kAdd, kNext, kGet, kSet };
    static constexpr int32_t kNone = -1;     // no control (a walk from none, a walk's end)
    static constexpr int32_t kUnknown = -2;  // a handle the services never gave

    Kind kind = kCreate;
    PanelHandle panel = nullptr;  // the panel handed in; create: the one handed out
    std::string text{};           // create: the title; add: the class name
    std::string label{};          // add: the label
    ControlDescription description{};  // add: the description's three words
    const void* record = nullptr;  // add: the description's address; get, set: the ControlValue's
    int32_t flags = 0;            // open: the flags
    int32_t selector = 0;         // get, set: the selector
    int32_t control = kNone;      // next: position of `after`; get, set: position of the control
    int32_t result = 0;           // open: the answer; next: position of the control handed out
    ControlValue value{};         // set: the record as handed in; get: as handed back
};

// One line per call, for messages and for comparing whole logs, e.g.
// `add "FVecControl" "Matrix: " kind 6 option 2` or
// `set 1 selector 4 vector 1 2 3`.
std::string describe(const PanelCall& call);

class ScriptedPanelHost : public PanelServiceHost {
public:
    explicit ScriptedPanelHost(PanelUser* user = nullptr) : PanelServiceHost(user) {}

    // createPanel makes nothing and yields null.
    bool nullPanel = false;
    // The n-th nextPanelControl call (counted from 1 over the host's life)
    // yields null; 0: none does.
    int nullControlAtCall = 0;

    const std::vector<PanelCall>& calls() const { return calls_; }
    // The calls of one kind, in order.
    std::vector<PanelCall> callsOf(PanelCall::Kind kind) const;
    // describe() of every call, in order.
    std::vector<std::string> log() const;

protected:
    PanelHandle createPanel(const char* title, void* reserved) override;
    void destroyPanel(PanelHandle panel) override;
    int32_t openPanel(PanelHandle panel, int32_t flags) override;
    PanelControl* addPanelControl(PanelHandle panel, const char* className,
                                  const ControlDescription* description, const char* label) override;
    PanelControl* nextPanelControl(PanelHandle panel, PanelControl* after) override;
    void getControlValue(PanelControl* control, int32_t selector, ControlValue* value) override;
    void setControlValue(PanelControl* control, int32_t selector, ControlValue* value) override;

private:
    int32_t positionOf(const PanelControl* control) const;

    std::vector<PanelCall> calls_;
    int nextCalls_ = 0;
};

// A panel as the user found it when it was opened, before any edit.
struct ShownPanel {
    std::string title;
    std::vector<ControlState> controls;
};

// Answers every open the same way, after making its edits in order.
class ScriptedUser : public PanelUser {
public:
    // What open returns: nonzero accepts, zero drops.
    int32_t answer = 0;

    // Scripted edits; a control position past the panel's end is skipped.
    void setInteger(size_t control, int32_t value);
    // Sets number[0], number[1], ... of the control's value to `values`.
    void setNumbers(size_t control, std::vector<double> values);

    const std::vector<ShownPanel>& shown() const { return shown_; }

    int32_t open(StandinPanel& panel) override;

private:
    std::vector<std::function<void(StandinPanel&)>> edits_;
    std::vector<ShownPanel> shown_;
};

// Which services the host offers an activation.
struct InterfaceHostOptions {
    bool offerMessages = true;  // "Info Messages"
    bool offerPanels = true;    // "LWPanelServices"
};

// Everything an options-panel activation meets: the global services, reset
// for this scope and offered as the options say, a message host, a scripted
// panel host and its user. Hand standinGlobalLookup to the activation.
class ScriptedInterfaceHost {
public:
    explicit ScriptedInterfaceHost(InterfaceHostOptions options = {});

    ScriptedUser user;
    MessageHost messages;
    ScriptedPanelHost panels{&user};

private:
    ScopedServices services_;
};

}  // namespace qor::standin
