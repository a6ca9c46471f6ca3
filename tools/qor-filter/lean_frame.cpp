// fetchLine must give the values before filtering whatever putPixel stored,
// so the source is first copied into three planes (one per channel) and the
// module's output goes straight into the interleaved image. The callbacks
// carry no context: the frame is found through a thread_local binding.
//
// Every line index and coordinate from the module is checked: a line outside
// the frame gets a line of zeros of the frame's width, a pixel outside it is
// dropped, so nothing outside the tool's buffers is ever read or written.
#include "tools/qor-filter/lean_frame.h"

#include <cstring>
#include <vector>

namespace qor::tool {

namespace {

struct Binding {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> planes;  // [channel][line][column]
    std::vector<uint8_t> zeros;   // one line, for a line index outside the frame
    Image* output = nullptr;
};

thread_local Binding* bound = nullptr;

// What a call outside any bound frame gets: a host never returns null.
const uint8_t kUnboundLine[1] = {0};

const uint8_t* fetchLine(int32_t type, int32_t line) {
    Binding* b = bound;
    if (!b) return kUnboundLine;
    const int32_t channel = type - kRedChannel;
    if (channel < 0 || channel > 2 || line < 0 || line >= b->height) return b->zeros.data();
    const size_t plane = size_t(b->width) * size_t(b->height);
    return b->planes.data() + size_t(channel) * plane + size_t(line) * size_t(b->width);
}

void putPixel(int32_t column, int32_t line, const uint8_t* rgb) {
    Binding* b = bound;
    if (!b || column < 0 || column >= b->width || line < 0 || line >= b->height) return;
    std::memcpy(b->output->at(column, line), rgb, 3);
}

}  // namespace

void filterInPlace(const HandlerTable& handlers, const void* instance, Image& image, ProgressMonitor* monitor) {
    Binding binding;
    binding.width = image.width;
    binding.height = image.height;
    binding.output = &image;
    const size_t plane = size_t(image.width) * size_t(image.height);
    binding.planes.resize(3 * plane);
    // A line of zeros at least one byte long, so even a zero-width frame's
    // fetchLine returns a real pointer.
    binding.zeros.assign(size_t(image.width) + 1, 0);
    for (size_t i = 0; i < plane; ++i) {
        binding.planes[i] = image.rgb[3 * i];
        binding.planes[plane + i] = image.rgb[3 * i + 1];
        binding.planes[2 * plane + i] = image.rgb[3 * i + 2];
    }

    FrameAccess access{};
    access.width = image.width;
    access.height = image.height;
    access.fetchLine = fetchLine;
    access.putPixel = putPixel;
    access.progress = monitor;

    Binding* outer = bound;
    bound = &binding;
    handlers.process(instance, &access);
    bound = outer;
}

}  // namespace qor::tool
