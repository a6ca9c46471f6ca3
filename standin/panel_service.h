// The stand-in host's panel services: a PanelService record of our own that
// keeps real panels, and hands each one to a pluggable user when it is opened.
//
// Each panel has a title and its controls in the order they were added. Each
// control is a PanelControl record (the handle the module holds) with a
// ControlState: its class name, label, the description's words as they were
// at the add, the popup item texts copied at the add (a module's list need
// only stay valid during its activation), and its current value.
//
// Contract of the operations, as a module sees them through record():
//   createPanel(title, 0)     a new panel with that title and no controls
//   destroyPanel(panel)       the panel and its controls are released
//   openPanel(panel, flags)   calls the user's open() and returns its answer
//                             (nonzero accept, zero drop); 0 without a user
//   addPanelControl(panel, class, description, label)
//                             appends a control and returns its handle; the
//                             value starts at zero with the kind of its class
//                             ("PopupControl" 2, "FVecControl" 6,
//                             "FloatControl" 3; any other class 0)
//   nextPanelControl(panel, after)
//                             after null: the first control; else the one
//                             added directly after `after`; null past the end
//   getControlValue(control, 4, record)
//                             writes the control's value into the value
//                             fields of the record's kind, nothing else
//   setControlValue(control, 4, record)
//                             takes the value fields of the record's kind
// A call with an unknown or destroyed handle, a null text or record, a
// selector other than 4, or a record whose kind is not the control's is a
// violation: described in violations(), never thrown (the calls come from
// inside the module), and it reads or writes nothing of the module's.
//
// The host binds itself to the thread that makes it (see thread_binding.h):
// make it, offer record() as "LWPanelServices", then activate on that thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "interface/host_records.h"
#include "standin/thread_binding.h"

namespace qor::standin {

// What one control is: how it was added and what it holds now.
struct ControlState {
    std::string className;
    std::string label;
    ControlDescription description{};  // its three words as they were at the add
    std::vector<std::string> items;  // a popup's item texts, copied at the add
    // The value shown and edited; its kind word is the class's value kind
    // (0 for a class the stand-in does not know).
    ControlValue value{};
};

// One panel, as the user sees it while it is open.
class StandinPanel {
public:
    explicit StandinPanel(std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    size_t controlCount() const { return controls_.size(); }
    // Control i, counted from 0 in the order of adding. i must be in range.
    ControlState& control(size_t i) { return controls_.at(i)->state; }
    const ControlState& control(size_t i) const { return controls_.at(i)->state; }

private:
    friend class PanelServiceHost;
    struct Control {
        PanelControl record;  // its address is the handle
        ControlState state;
    };
    std::string title_;
    std::vector<std::unique_ptr<Control>> controls_;
};

// Plays the user's part when a panel is opened.
class PanelUser {
public:
    virtual ~PanelUser() = default;
    // The panel is shown; the user may read every control and edit values.
    // Returns nonzero to accept the edits, zero to drop them.
    virtual int32_t open(StandinPanel& panel) = 0;
};

class PanelServiceHost : public ThreadBinding<PanelServiceHost> {
public:
    // `user` (may be null: every panel is then dropped) must outlive the host.
    explicit PanelServiceHost(PanelUser* user = nullptr);
    virtual ~PanelServiceHost();

    // The record to offer as "LWPanelServices"; valid while the host lives.
    PanelService* record() { return &record_; }
    void setUser(PanelUser* user) { user_ = user; }

    // Panels created and not yet destroyed.
    size_t livePanels() const { return panels_.size(); }
    const std::vector<std::string>& violations() const { return violations_; }

    // Where a handle points: its panel (null if unknown) and its position.
    struct ControlPlace {
        StandinPanel* panel = nullptr;
        size_t index = 0;
    };
    ControlPlace locate(const PanelControl* control) const;
    // The live panel behind `handle`, or null.
    StandinPanel* findPanel(PanelHandle handle) const;

protected:
    // The operations behind record(), on the host bound to the calling
    // thread. A subclass may observe or replace them; these are the
    // behaviour described at the top of this file.
    virtual PanelHandle createPanel(const char* title, void* reserved);
    virtual void destroyPanel(PanelHandle panel);
    virtual int32_t openPanel(PanelHandle panel, int32_t flags);
    virtual PanelControl* addPanelControl(PanelHandle panel, const char* className,
                                          const ControlDescription* description, const char* label);
    virtual PanelControl* nextPanelControl(PanelHandle panel, PanelControl* after);
    virtual void getControlValue(PanelControl* control, int32_t selector, ControlValue* value);
    virtual void setControlValue(PanelControl* control, int32_t selector, ControlValue* value);

    void violation(std::string what);

private:
    struct Entries;  // the C functions in the records
    // The control behind a value call, or null (a violation is recorded).
    ControlState* valueTarget(PanelControl* control, int32_t selector, const ControlValue* value, const char* op);

    PanelUser* user_;
    PanelService record_{};
    std::vector<std::unique_ptr<StandinPanel>> panels_;
    std::vector<std::string> violations_;
};

}  // namespace qor::standin
