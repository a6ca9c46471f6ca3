/*
 * Builds source images and filter settings, runs the engine over them and compares or hashes what
 * comes out. Settings start from the default instance, and a helper changes only the fields its
 * test is about. A filtered image comes from a fresh host: the host hands its frame access to the
 * engine, and its output is read once the run is over.
 */
#include "tests/support/frames.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace qor::testing {

RgbImage randomImage(int32_t width, int32_t height, uint32_t seed) {
    RgbImage image(width, height);
    std::mt19937 random(seed);
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every
    // platform.
    for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(random() >> 24);
    return image;
}

RgbImage uniformImage(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    RgbImage image(width, height);
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

RgbImage greyImage(std::initializer_list<std::initializer_list<uint8_t>> rows) {
    // The first row sets the width, so there must be at least one row and none may be longer than
    // the first.
    RgbImage image(int32_t(rows.begin()->size()), int32_t(rows.size()));
    int32_t y = 0;
    for (const auto& row : rows) {
        int32_t x = 0;
        for (uint8_t v : row) {
            std::fill_n(image.at(x, y), 3, v);
            ++x;
        }
        ++y;
    }
    return image;
}

filter::FilterInstance instanceWithEffect(int32_t effect) {
    filter::FilterInstance instance = filter::kDefaultInstance;
    instance.effect = effect;
    return instance;
}

filter::FilterInstance userKernel(std::initializer_list<double> coefficients, double divisor) {
    filter::FilterInstance instance = filter::kDefaultInstance;
    // At most nine values fit; with fewer, the remaining coefficients keep their defaults.
    std::copy(coefficients.begin(), coefficients.end(), instance.coefficients);
    instance.divisor = divisor;
    instance.effect = 0;
    return instance;
}

bool sameFields(const filter::FilterInstance& a, const filter::FilterInstance& b) {
    // The fields are compared one by one because the padding bytes of a struct have no defined
    // value.
    return std::memcmp(a.coefficients, b.coefficients, sizeof a.coefficients) == 0 &&
           std::memcmp(&a.divisor, &b.divisor, sizeof a.divisor) == 0 && a.effect == b.effect;
}

void runEngine(FrameHost& host, const filter::FilterInstance& instance, filter::LinePath path) {
    host.run([&](const FrameAccess& access) { filter::process(instance, access, path); });
}

RgbImage filtered(const RgbImage& source, const filter::FilterInstance& instance, filter::LinePath path) {
    FrameHost host(source);
    runEngine(host, instance, path);
    return host.output();
}

uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t hash) {
    // Passing an earlier result as hash continues it, so two buffers hashed in turn give the hash
    // of both joined. An empty buffer returns hash unchanged.
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace qor::testing
