// A lean FrameAccess for the tool: serves an image to the module's `process`
// and takes its output back into the same image, with nothing recorded.
#pragma once

#include "interface/host_records.h"
#include "tools/qor-filter/image.h"

namespace qor::tool {

// Runs the module's `process` slot of `handlers` with `instance` over the RGB
// of `image`, replacing it with the filtered values; alpha is not touched.
// `monitor` (may be null) is handed to the module as the frame's progress.
// The frame is bound to the calling thread, so threads may filter frames at
// the same time. Throws std::bad_alloc when the source copy cannot be made.
void filterInPlace(const HandlerTable& handlers, const void* instance, Image& image, ProgressMonitor* monitor);

}  // namespace qor::tool
