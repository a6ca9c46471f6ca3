#include "bench/frame_kinds.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace qor::bench {

namespace {

constexpr int32_t kPictureWidth = 1920;
constexpr int32_t kPictureHeight = 1080;

// The raw RGB bytes of a picture the build wrote into QOR_BENCH_PICTURES.
standin::RgbImage readPicture(const char* name) {
    const std::string path = std::string(QOR_BENCH_PICTURES) + "/" + name + ".rgb";
    standin::RgbImage picture(kPictureWidth, kPictureHeight);
    FILE* file = std::fopen(path.c_str(), "rb");
    const size_t read = file ? std::fread(picture.pixels.data(), 1, picture.pixels.size(), file) : 0;
    if (file) std::fclose(file);
    if (read != picture.pixels.size()) {
        std::fprintf(stderr, "qor_bench: %s is missing or shorter than %dx%d RGB; build the qor_bench target again\n",
                     path.c_str(), kPictureWidth, kPictureHeight);
        std::exit(2);
    }
    return picture;
}

standin::RgbImage tiled(const standin::RgbImage& picture, int32_t width, int32_t height) {
    standin::RgbImage frame(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* from = picture.at(x % picture.width, y % picture.height);
            uint8_t* to = frame.at(x, y);
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
    return frame;
}

}  // namespace

const std::vector<FrameKind>& frameKinds() {
    static const std::vector<FrameKind> kinds = {FrameKind::kNoise, FrameKind::kUniform, FrameKind::kGradient,
                                                 FrameKind::kRose, FrameKind::kLogo};
    return kinds;
}

const char* frameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::kNoise: return "noise";
        case FrameKind::kUniform: return "uniform";
        case FrameKind::kGradient: return "gradient";
        case FrameKind::kRose: return "rose";
        case FrameKind::kLogo: return "logo";
    }
    return "?";
}

standin::RgbImage makeFrame(FrameKind kind, int32_t width, int32_t height) {
    standin::RgbImage frame(width, height);
    switch (kind) {
        case FrameKind::kNoise: {
            std::mt19937 random(2);
            for (uint8_t& v : frame.pixels) v = static_cast<uint8_t>(random() >> 24);
            return frame;
        }
        case FrameKind::kUniform:
            for (size_t i = 0; i < frame.pixels.size(); i += 3)
                frame.pixels[i] = 200, frame.pixels[i + 1] = 120, frame.pixels[i + 2] = 40;
            return frame;
        case FrameKind::kGradient: {
            // Each value holds for several columns or lines, as in a
            // rendered sky: 8-bit steps over a whole frame.
            const int64_t w = width > 1 ? width - 1 : 1, h = height > 1 ? height - 1 : 1;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    uint8_t* p = frame.at(x, y);
                    p[0] = static_cast<uint8_t>(255 * x / w);
                    p[1] = static_cast<uint8_t>(255 * y / h);
                    p[2] = static_cast<uint8_t>(255 * (x * h + y * w) / (2 * w * h));
                }
            return frame;
        }
        case FrameKind::kRose: return tiled(readPicture("rose"), width, height);
        case FrameKind::kLogo: return tiled(readPicture("logo"), width, height);
    }
    return frame;
}

}  // namespace qor::bench
