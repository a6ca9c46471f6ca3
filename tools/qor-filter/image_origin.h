// What a file held beyond the 8-bit RGB (and alpha) the module filters: its
// header and metadata, and, where the file is deeper than 8 bits or has
// channels beyond RGB and alpha, every sample as read. The writer takes the
// filtered RGB from the Image and everything else from here, so alpha,
// extra channels, depth and metadata come out as they went in.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qor-filter/image_formats.h"

namespace qor::tool {

// OpenImageIO's name for a sample type.
inline OIIO::TypeDesc typeDescOf(SampleType type) {
    switch (type) {
        case SampleType::kUint8: return OIIO::TypeDesc::UINT8;
        case SampleType::kUint16: return OIIO::TypeDesc::UINT16;
        case SampleType::kUint32: return OIIO::TypeDesc::UINT32;
        case SampleType::kHalf: return OIIO::TypeDesc::HALF;
        case SampleType::kFloat: return OIIO::TypeDesc::FLOAT;
    }
    return OIIO::TypeDesc::UINT8;
}

struct ImageOrigin {
    const ImageFormat* format = nullptr;  // the format the file was read as
    OIIO::ImageSpec spec;                 // size, channels, metadata and ICC profile as read
    SampleType fileType = SampleType::kUint8;     // the file's sample type (kHalf for half floats)
    SampleType sampleType = SampleType::kUint8;   // the type of `samples` (kFloat for half floats)
    int colourChannels = 3;  // 3 (RGB) or 1 (grey: the module sees it as R = G = B)
    bool floatIsSrgb = false;  // float samples the file says are sRGB-encoded, not scene-linear
    // Every channel of every pixel, interleaved, in `sampleType`; empty when
    // the Image's rgb and alpha hold all there is (8-bit RGB or RGBA).
    std::vector<uint8_t> samples;
    // What reading converted, one sentence each ("16-bit input filtered at 8 bits per channel").
    std::vector<std::string> notices;

    int channelCount() const { return spec.nchannels; }
    int alphaChannel() const { return spec.alpha_channel; }
};

}  // namespace qor::tool
