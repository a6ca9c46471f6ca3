// Filtering one picture fast enough to follow the user's typing: the picture
// is cut into bands of lines, and each band is a frame of its own for the
// module's `process`, on a thread of its own with an instance of its own.
//
// The module's 3x3 window reaches one line above and one below, so each band
// is handed with one line of context on either side (none past the
// picture's edges), and only the band's own lines are kept: every pixel gets
// the window it gets in the whole picture, and the bytes are those of
// filtering the picture whole (tests/tool/preview/banded_filter_test.cpp).
#pragma once

#include "standin/filter_server.h"
#include "tools/qor-filter/image.h"
#include "tools/qor-filter/module_session.h"

namespace qor::tool {

// The picture `source` filtered through the module's `process` with the
// settings of `instance`, on at most `threads` threads. Alpha is carried
// over untouched. Throws std::bad_alloc when memory runs out.
Image filterInBands(const ModuleSession& session, const standin::FilterInstanceHandle& instance,
                    const Image& source, int threads);

// The fewest lines a band is given, context not counted: fewer would cost
// more in context lines and threads than it saves.
inline constexpr int32_t kLeastBandLines = 48;

}  // namespace qor::tool
