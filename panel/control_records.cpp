// Definitions of the module-wide panel records. Constant-initialised, so the
// kind words are in place before any activation can run.
#include "panel/control_records.h"

namespace qor::panel {

ControlDescription controlDescription = {0, nullptr, 0};

ControlValue integerValue = {kControlInteger, 0, {0.0, 0.0, 0.0}, {}};
ControlValue vectorValue = {kControlVector, 0, {0.0, 0.0, 0.0}, {}};
ControlValue floatValue = {kControlFloat, 0, {0.0, 0.0, 0.0}, {}};

}  // namespace qor::panel
