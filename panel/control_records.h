// The options panel's module-wide records: the one control description and
// the three value records that every activation of the panel shares.
//
// They are the only records of the module that outlive a call. The value
// records' kind words are fixed when the module is loaded (by static
// initialisation) and the module never writes them again; an activation
// writes and reads only their value fields, and writes every value field a
// control is handed before it hands it over, so nothing carried over from an
// earlier activation is read. The control description is written by every
// activation (all three words before the popup, the kind code before each
// later control); the item list it points to is the constant kEffectItems,
// so the pointer it keeps stays valid after the activation has returned.
// Nothing locks them: the host calls the activation on one thread at a time.
#pragma once

#include "interface/host_records.h"

namespace qor::panel {

// The description handed to every addPanelControl call. Before the popup all
// three words are written; before each later control only its kind code, so
// the later controls are handed the popup's item list and option word too.
extern ControlDescription controlDescription;

// The popup's record: kind 2 (integer), carries the effect index.
extern ControlValue integerValue;
// The record shared by the three kernel rows: kind 6 (float vector).
extern ControlValue vectorValue;
// The divisor's record: kind 3 (float).
extern ControlValue floatValue;

}  // namespace qor::panel
