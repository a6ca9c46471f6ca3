// `qor-filter check`: says, before a long run, what the settings in force
// will do to a frame: the kernel's overall gain (the sum of its weights over
// its divisor), a zero-sum kernel, a zero or non-finite divisor, and with an
// input image the share of channel values that will clip at 0 and at 255.
#pragma once

#include <cstdint>
#include <string>

#include "filter/filter_instance.h"
#include "tools/qor-filter/image.h"

namespace qor::tool {

// How the channel values of a frame fall against the byte range.
struct ClipCounts {
    int64_t values = 0;    // channel values computed: 3 per pixel
    int64_t below = 0;     // less than 0: written as 0
    int64_t above = 0;     // more than 255: written as 255
    int64_t notANumber = 0;  // 0/0 and the like: written as 0
};

// Counts, for the kernel that `settings` selects, how the frame's channel
// values fall, computed as the module defines them (sums in window order,
// then one division; windows shifted inward at the borders). The median
// selection never clips: all its counts but `values` are 0. The lines are
// shared out among `threads` threads.
ClipCounts countClipping(const filter::FilterInstance& settings, const Image& image, int threads = 1);

// The report, one finding per line, ending in a newline. `image` may be null;
// `imageName` names it in the report; `threads` count its clipping.
std::string checkReport(const filter::FilterInstance& settings, const Image* image, const std::string& imageName,
                        int threads = 1);

}  // namespace qor::tool
