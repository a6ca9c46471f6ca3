// The options panel's module-wide records: the one control description and
// the three value records that every activation of the panel shares.
//
// They are the only records of the module that outlive a call. Their kind
// words are fixed when the module is loaded (by static initialisation) and the
// module never writes them again; an activation writes and reads only the
// value fields, and writes every value field a control is handed before it
// hands it over, so nothing carried over from an earlier activation is read.
// Nothing locks them: the host calls the activation on one thread at a time.
#pragma once

#include "host/host_records.h"

namespace qor::panel {

// The description handed to every addPanelControl call. Before the popup all
// three words are written; before each later control only its kind code, so
// the later controls are handed the popup's item list and third word too.
extern ControlSpec controlSpec;

// The popup's record: kind 2 (integer), carries the effect index.
extern ControlValue integerValue;
// The record shared by the three kernel rows: kind 6 (float vector).
extern ControlValue vectorValue;
// The divisor's record: kind 3 (float).
extern ControlValue floatValue;

}  // namespace qor::panel
