// The clip counts repeat the module's arithmetic (sums in window order, one
// division) so that a value counted here is a value the module clamps.
#include "tools/qor-filter/kernel_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "tools/qor-filter/effect_names.h"

namespace qor::tool {

namespace {

// Predicts in text what a filter setting will do to a frame. checkReport describes the weights and
// divisor, and when given an image adds the clipping shares from countClipping. Both take their
// numbers from kernelOf, so the text and the counts concern the same kernel. Median selection has
// no weights here, so both return before asking for them. Counting splits the lines among threads,
// each with its own ClipCounts, which are added up after the joins.
struct Kernel {
    double weights[9];
    double divisor;
};

// The matrix effect brings its own coefficients and divisor; any other index takes them from the
// effect table through effectSelectedBy.
Kernel kernelOf(const filter::FilterInstance& settings) {
    Kernel k{};
    if (settings.effect == kMatrixEffect) {
        for (int i = 0; i < 9; ++i) k.weights[i] = settings.coefficients[i];
        k.divisor = settings.divisor;
    } else {
        const EffectInfo& e = effectSelectedBy(settings.effect);
        for (int i = 0; i < 9; ++i) k.weights[i] = e.kernel[i];
        k.divisor = e.divisor;
    }
    return k;
}

// The window's first line or column for output line or column i, kept inside
// frames of fewer than three lines too.
int32_t windowIndex(int32_t i, int32_t k, int32_t extent) {
    int32_t start = i == 0 ? 0 : i == extent - 1 ? extent - 3 : i - 1;
    const int32_t j = start + k;
    return j < 0 ? 0 : j > extent - 1 ? extent - 1 : j;
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string percent(int64_t part, int64_t whole) {
    char text[40];
    // A frame without values reports 0.00% instead of dividing zero by zero.
    std::snprintf(text, sizeof text, "%.2f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
    return text;
}

}  // namespace

namespace {

// Adds the counts of lines [first, last) to `counts`. The window's columns
// are worked out once per frame and its lines once per line; the sums are
// still made in window order.
void countLines(const Kernel& k, const Image& image, int32_t first, int32_t last, ClipCounts& counts) {
    std::vector<size_t> columns(3 * size_t(image.width));
    // Entries are byte offsets, not column numbers: in a frame ten wide, column 5 holds 12, 15 and
    // 18, to which the channel is added.
    for (int32_t x = 0; x < image.width; ++x)
        for (int q = 0; q < 3; ++q) columns[3 * size_t(x) + size_t(q)] = 3 * size_t(windowIndex(x, q, image.width));
    for (int32_t y = first; y < last; ++y) {
        const uint8_t* lines[3];
        for (int p = 0; p < 3; ++p) lines[p] = image.at(0, windowIndex(y, p, image.height));
        for (int32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        sum = sum + double(lines[p][columns[3 * size_t(x) + size_t(q)] + size_t(c)]) *
                                        k.weights[3 * p + q];
                const double v = sum / k.divisor;
                // NaN fails both comparisons below, so without this test it would go uncounted.
                // Exactly 0 and exactly 255 are not clipped, while infinities fall under above or
                // below by their sign.
                if (std::isnan(v))
                    ++counts.notANumber;
                else if (v > 255.0)
                    ++counts.above;
                else if (v < 0.0)
                    ++counts.below;
            }
    }
}

}  // namespace

ClipCounts countClipping(const filter::FilterInstance& settings, const Image& image, int threads) {
    ClipCounts counts;
    counts.values = 3 * image.pixelCount();
    // The total is set before this return, so a median result still says how many values the frame
    // has.
    if (settings.effect == kMedianEffect || image.pixelCount() == 0) return counts;
    const Kernel k = kernelOf(settings);
    // Never more parts than lines: two lines with eight threads make two parts. The inner max
    // keeps the upper bound at 1 or more, which clamp requires, even for zero threads.
    const int32_t parts = std::clamp<int32_t>(image.height, 1, std::max(1, threads));
    // Sized before any thread starts, so the references stay valid, and one slot per part means
    // the counting needs no lock.
    std::vector<ClipCounts> partial(static_cast<size_t>(parts));
    std::vector<std::thread> workers;
    // Each part ends where the next begins: ten lines in three parts give 0-3, 3-6 and 6-10, ends
    // excluded. The product is made in 64 bits so a tall frame cannot overflow it.
    for (int32_t i = 1; i < parts; ++i)
        workers.emplace_back(countLines, std::cref(k), std::cref(image), int32_t(int64_t(image.height) * i / parts),
                             int32_t(int64_t(image.height) * (i + 1) / parts), std::ref(partial[size_t(i)]));
    // The calling thread takes part 0 itself; its end is the same rounded-down boundary at which
    // part 1 starts.
    countLines(k, image, 0, int32_t(image.height / parts), partial[0]);
    // The workers hold references to k, image and partial, so they must finish before the slots
    // are read or this function returns.
    for (std::thread& w : workers) w.join();
    for (const ClipCounts& c : partial) {
        counts.below += c.below;
        counts.above += c.above;
        counts.notANumber += c.notANumber;
    }
    return counts;
}

std::string checkReport(const filter::FilterInstance& settings, const Image* image, const std::string& imageName,
                        int threads) {
    std::string out = "effect " + std::to_string(settings.effect) + " " + trimmedLabel(settings.effect);
    if (settings.effect < 0 || settings.effect >= kEffectCount) out += " (an index outside 0..9 selects All Edges)";
    out += "\n";
    if (settings.effect == kMedianEffect) {
        out += "median selection: each pixel takes the colour of one pixel of its 3x3 window; nothing clips\n";
        return out;
    }
    const Kernel k = kernelOf(settings);
    double sum = 0.0;
    out += "kernel:";
    for (int i = 0; i < 9; ++i) {
        out += (i % 3 == 0 && i ? "  / " : " ") + number(k.weights[i]);
        sum += k.weights[i];
    }
    out += "  divisor " + number(k.divisor) + "\n";

    // Tested ahead of the divisor, since with no weight the divisor no longer matters. A NaN
    // weight is not equal to zero and so does not pass as one.
    const bool allZero = std::all_of(k.weights, k.weights + 9, [](double w) { return w == 0.0; });
    if (allZero) {
        // Every sum is zero, and zero over any divisor (0 and NaN included)
        // comes out as 0: what a new instance's kernel does until it is set.
        out += "all weights zero: the frame goes black\n";
    } else if (std::isnan(k.divisor)) {
        out += "divisor is not a number: every channel of every pixel becomes 0 (black)\n";
    } else if (k.divisor == 0.0) {
        out += "divisor is 0: every positive sum becomes 255 and every negative or zero sum 0,"
               " so the frame turns to hard black and full-bright channels\n";
    } else if (std::isinf(k.divisor)) {
        out += "divisor is infinite: every finite sum divides to 0, so the frame turns black\n";
    } else {
        // A flat area of value v comes out as v times this gain. Nine weights of 1 over 9 give 1
        // and keep the brightness; over 8 they give 1.125 and brighten it.
        out += "sum of weights " + number(sum) + " against divisor " + number(k.divisor) + ": overall gain " +
               number(sum / k.divisor);
        // Zero needs its own branch first: its gain is 0, which would otherwise fall through to
        // the negative case.
        if (sum == 0.0)
            out += "\nzero-sum kernel: flat areas go black, only edges and detail remain";
        else if (sum / k.divisor == 1.0)
            out += " (flat areas keep their brightness)";
        else if (sum / k.divisor > 1.0)
            out += " (flat areas get brighter)";
        else if (sum / k.divisor > 0.0)
            out += " (flat areas get darker)";
        else
            out += " (negative: flat areas go black)";
        out += "\n";
    }
    // Any infinite or NaN weight leaves the sum non-finite, even two opposite infinities, which
    // add to NaN. Standing outside the chain, the line can follow any of the divisor findings.
    if (!std::isfinite(sum)) out += "the kernel holds a weight that is infinite or not a number\n";

    if (image) {
        // Shares are of channel values, not pixels: a 2x2 frame has 12, so 3 above the range print
        // as 25.00%.
        const ClipCounts c = countClipping(settings, *image, threads);
        out += "on " + imageName + " (" + std::to_string(image->width) + "x" + std::to_string(image->height) +
               "): " + percent(c.below, c.values) + " of channel values clip at 0, " + percent(c.above, c.values) +
               " at 255";
        if (c.notANumber) out += ", " + percent(c.notANumber, c.values) + " are not a number (written as 0)";
        out += "\n";
    }
    return out;
}

}  // namespace qor::tool
