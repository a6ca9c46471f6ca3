// What the options panel holds: its five controls, from first to last, and
// which fields of an instance each one shows and edits.
//
//   0  "PopupControl"  the effect index, as one of the ten effect labels
//   1  "FVecControl"   coefficients 0, 1, 2 (kernel row 0)
//   2  "FVecControl"   coefficients 3, 4, 5 (kernel row 1)
//   3  "FVecControl"   coefficients 6, 7, 8 (kernel row 2)
//   4  "FloatControl"  the divisor
//
// So the panel shows the kernel in the orientation in which it is applied.
// Every copy between an instance and a value record is an exact bit copy:
// no conversion, no range test, no change of precision.
#pragma once

#include <cstdint>

#include "filter/effect_table.h"
#include "filter/filter_instance.h"
#include "interface/host_records.h"

namespace qor::panel {

// One control as it is added: its class, its label, and the kind code the
// module-wide ControlDescription carries for it.
struct ControlLayout {
    const char* className;
    const char* label;
    int32_t descriptionKind;
};

constexpr int kPanelControlCount = 5;

// The effect popup's item list: the ten effect labels in index order, so an
// item's position is the effect index, then the null that ends the list. A
// constant of the module: the module-wide control description keeps pointing
// at it after an activation has returned.
extern const char* const kEffectItems[filter::kEffectCount + 1];

// The five controls in the order they are added (and walked).
extern const ControlLayout kPanelControls[kPanelControlCount];

// The module-wide value record of control `index` (0..4): the integer record
// for the popup, the one vector record for each row, the float record for
// the divisor.
[[nodiscard]] ControlValue& valueRecordOf(int index);

// Copies the fields control `index` shows from `instance` into its value
// record and returns the record. The effect index and the divisor are handed
// on unchanged, whatever their value.
[[nodiscard]] ControlValue& loadValueRecord(int index, const filter::FilterInstance& instance);

// Copies control `index`'s value record, as the control reported it, into the
// fields of `instance` it edits. No value is tested, except that a divisor
// that compares equal to zero (negative zero too) or is a NaN becomes 1.0, so
// an accepted panel never leaves a zero divisor.
void storeValueRecord(int index, filter::FilterInstance& instance);

}  // namespace qor::panel
