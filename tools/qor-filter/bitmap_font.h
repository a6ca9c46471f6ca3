// A 5x7 bitmap font (with two rows of descender) for the labels of the contact sheet: printable ASCII
// letters, digits and common punctuation, drawn at any whole-number scale.
// Characters it lacks are drawn as a hollow box.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/qor-filter/image.h"

namespace qor::tool {

constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 7;
// Rows below the line that g, j, p, q and y reach into.
constexpr int32_t kDescender = 2;
// Horizontal advance per character, in font pixels (the glyph and a gap).
constexpr int32_t kGlyphAdvance = 6;

// Width in image pixels of `text` at `scale`.
int32_t textWidth(std::string_view text, int32_t scale);

// Draws `text` with its top-left corner at (x, y), each font pixel a
// scale x scale square of colour `rgb`; what falls outside the image is
// clipped.
void drawText(Image& image, int32_t x, int32_t y, std::string_view text, int32_t scale, const uint8_t rgb[3]);

}  // namespace qor::tool
