// The one place that chooses a line filter for a frame.
#include "filter/process.h"

namespace qor::filter {

LineFilter lineFilterFor(const KernelChoice&, LinePath) {
    return scalar::filterLine;
}

}  // namespace qor::filter
