/*
 * Splits a picture into horizontal bands, filters them on parallel threads and assembles the
 * result in one output image. Instances are prepared on the calling thread before any worker
 * starts; each worker then copies its lines out of the shared source, filters that copy and writes
 * back only its own rows. The caller joins the workers before reporting a failure.
 */
#include "tools/qor-filter/preview/banded_filter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "tools/qor-filter/lean_frame.h"

namespace qor::tool {

namespace {

// Lines [first, last) of `source`, as an image of their own.
Image linesOf(const Image& source, int32_t first, int32_t last) {
    Image part = blankImage(source.width, last - first);
    const size_t row = 3 * size_t(source.width);
    std::memcpy(part.rgb.data(), source.rgb.data() + size_t(first) * row, size_t(last - first) * row);
    return part;
}

void filterBand(const HandlerTable& handlers, const void* instance, const Image& source, int32_t first,
                int32_t last, Image& out) {
    const int32_t from = std::max(0, first - 1);
    const int32_t to = std::min(source.height, last + 1);
    Image band = linesOf(source, from, to);
    filterInPlace(handlers, instance, band, nullptr);
    const size_t row = 3 * size_t(source.width);
    std::memcpy(out.rgb.data() + size_t(first) * row, band.rgb.data() + size_t(first - from) * row,
                size_t(last - first) * row);
}

}  // namespace

Image filterInBands(const ModuleSession& session, const standin::FilterInstanceHandle& instance,
                    const Image& source, int threads) {
    Image out = blankImage(source.width, source.height);
    out.alpha = source.alpha;
    // With 100 lines and 8 threads, 100 / 48 gives 2 bands; 30 lines give 0, raised to 1. The
    // inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    const int32_t bands = std::clamp<int32_t>(source.height / kLeastBandLines, 1, std::max(1, threads));
    if (bands == 1) {
        out.rgb = source.rgb;
        filterInPlace(session.handlers(), instance.get(), out, nullptr);
        return out;
    }
    // Each band's own instance, copied by the module from the one given, so
    // no two threads share an instance.
    std::vector<standin::FilterInstanceHandle> instances;
    for (int32_t b = 0; b < bands; ++b) {
        instances.push_back(session.copyOfSettings());
        instances.back().copyFrom(instance);
    }
    std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
    std::vector<std::thread> workers;
    for (int32_t b = 0; b < bands; ++b) {
        // Neighbouring bands share a boundary, so no line is lost or doubled: 200 lines in 3 bands
        // split at 66 and 133.
        const int32_t first = int32_t(int64_t(source.height) * b / bands);
        const int32_t last = int32_t(int64_t(source.height) * (b + 1) / bands);
        workers.emplace_back([&, b, first, last] {
            try {
                filterBand(session.handlers(), instances[size_t(b)].get(), source, first, last, out);
            } catch (...) {
                // An exception leaving a thread's function would end the process, so it is kept
                // for the caller.
                failures[size_t(b)] = std::current_exception();
            }
        });
    }
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    return out;
}

}  // namespace qor::tool
