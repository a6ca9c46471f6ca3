// The built-in test frame, rendered in code so the tool works with no input
// file: 640x480, with a flat area, colour gradients, shaded spheres, hard
// edges and fine detail, so every effect has something to show.
#pragma once

#include "tools/qor-filter/image.h"

namespace qor::tool {

constexpr int32_t kTestFrameWidth = 640;
constexpr int32_t kTestFrameHeight = 480;

// The same bytes on every call and every machine (integer arithmetic and
// square roots only).
Image renderTestFrame();

}  // namespace qor::tool
