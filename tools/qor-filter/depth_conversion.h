// The one rule by which samples deeper than 8 bits become the bytes the
// module filters, and the filtered bytes become samples again:
//
// - integer samples are scaled with rounding: v * 255 / max, to the nearest
//   byte (no sample lies half way); back, a byte b becomes b * max / 255,
//   which is exact (b * 257 for 16 bits);
// - float samples are scene-linear: they are encoded to sRGB with
//   OpenImageIO's colour conversion, clamped to 0..1 and scaled to the
//   nearest byte; back, a byte becomes b / 255 decoded from sRGB to linear.
//   Float files that say they hold sRGB already skip the colour step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qor::tool {

inline uint8_t byteFromUint16(uint16_t v) { return uint8_t((uint32_t(v) * 255u + 32767u) / 65535u); }
inline uint8_t byteFromUint32(uint32_t v) {
    return uint8_t((uint64_t(v) * 255u + 2147483647u) / 4294967295u);
}
inline uint16_t uint16FromByte(uint8_t b) { return uint16_t(b * 257u); }
inline uint32_t uint32FromByte(uint8_t b) { return uint32_t(b) * 16843009u; }
// 0..1 to the nearest byte; below 0 (and NaN) gives 0, above 1 gives 255.
inline uint8_t byteFromUnit(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

// Encodes `pixels` pixels of three scene-linear floats each, in place, to
// sRGB (OpenImageIO's "linear" to "sRGB" conversion).
void encodeLinearToSrgb(float* rgb, size_t pixels);

// The scene-linear value of each byte of sRGB: b / 255 decoded by
// OpenImageIO's "sRGB" to "linear" conversion.
const std::array<float, 256>& linearFromSrgbByte();

}  // namespace qor::tool
