#include "panel/panel_layout.h"

#include <cstring>

#include "panel/control_records.h"

namespace qor::panel {

using filter::kEffectLabels;

constinit const char* const kEffectItems[filter::kEffectCount + 1] = {
    kEffectLabels[0], kEffectLabels[1], kEffectLabels[2], kEffectLabels[3], kEffectLabels[4],
    kEffectLabels[5], kEffectLabels[6], kEffectLabels[7], kEffectLabels[8], kEffectLabels[9],
    nullptr,
};
static_assert(filter::kEffectCount == 10, "one item per effect, then the null");

const ControlLayout kPanelControls[kPanelControlCount] = {
    {"PopupControl", "Matrix Filter Effect: ", kControlKindPopup},
    {"FVecControl", "Matrix: ", kControlVector},
    {"FVecControl", "Matrix: ", kControlVector},
    {"FVecControl", "Matrix: ", kControlVector},
    {"FloatControl", "Matrix Divide Value: ", kControlFloat},
};

namespace {

constexpr int kPopup = 0;
constexpr int kDivisor = 4;

// The first of the three coefficients that kernel row control `index` shows.
double* rowOf(filter::FilterInstance& instance, int index) { return &instance.coefficients[3 * (index - 1)]; }
const double* rowOf(const filter::FilterInstance& instance, int index) {
    return &instance.coefficients[3 * (index - 1)];
}

}  // namespace

ControlValue& valueRecordOf(int index) {
    if (index == kPopup) return integerValue;
    if (index == kDivisor) return floatValue;
    return vectorValue;
}

// memcpy rather than assignment of doubles: the bits travel as they are, so
// no NaN is quieted and no build can route a value through wider registers.
ControlValue& loadValueRecord(int index, const filter::FilterInstance& instance) {
    ControlValue& record = valueRecordOf(index);
    if (index == kPopup)
        record.integer = instance.effect;
    else if (index == kDivisor)
        std::memcpy(&record.number[0], &instance.divisor, sizeof(double));
    else
        std::memcpy(record.number, rowOf(instance, index), 3 * sizeof(double));
    return record;
}

void storeValueRecord(int index, filter::FilterInstance& instance) {
    const ControlValue& record = valueRecordOf(index);
    if (index == kPopup) {
        instance.effect = record.integer;
    } else if (index == kDivisor) {
        std::memcpy(&instance.divisor, &record.number[0], sizeof(double));
        const double divisor = instance.divisor;
        // 0.0 == -0.0 holds, and a NaN compares unequal even to itself.
        if (divisor == 0.0 || divisor != divisor) instance.divisor = 1.0;
    } else {
        std::memcpy(rowOf(instance, index), record.number, 3 * sizeof(double));
    }
}

}  // namespace qor::panel
