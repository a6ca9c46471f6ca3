// Layout, in 160-pixel columns: the top band (lines 0..159) holds a flat
// area, a colour ramp and a zone plate of rings that get finer outwards; the
// rest holds three lit spheres on a dark gradient, a checkerboard with a
// diagonal edge, and stripes and dots of one and two pixels.
//
// Only integer arithmetic and square roots (which IEEE rounds exactly) are
// used, so the frame, and the digests of its filtered results, are the same
// everywhere.
#include "tools/qor-filter/test_frame.h"

#include <algorithm>
#include <cmath>

namespace qor::tool {

namespace {

uint8_t clampByte(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

void set(Image& image, int32_t x, int32_t y, int r, int g, int b) {
    uint8_t* p = image.at(x, y);
    p[0] = uint8_t(r);
    p[1] = uint8_t(g);
    p[2] = uint8_t(b);
}

// Rings whose spacing shrinks with the distance from the centre: the
// brightness follows the square of the radius, folded into a triangle wave.
void zonePlate(Image& image, int32_t x0, int32_t y0, int32_t size) {
    const int32_t c = size / 2;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const int32_t d2 = (x - c) * (x - c) + (y - c) * (y - c);
            const int32_t phase = (d2 / 4) % 128;
            const int v = phase < 64 ? phase * 4 : (127 - phase) * 4;
            set(image, x0 + x, y0 + y, v, v, v);
        }
}

struct Sphere {
    int32_t cx, cy, radius;
    int r, g, b;
};

// Lambert shading from a light at the upper left, with a hard highlight.
void sphere(Image& image, const Sphere& s) {
    for (int32_t y = s.cy - s.radius; y <= s.cy + s.radius; ++y)
        for (int32_t x = s.cx - s.radius; x <= s.cx + s.radius; ++x) {
            const double dx = double(x - s.cx) / s.radius, dy = double(y - s.cy) / s.radius;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1.0) continue;
            const double dz = std::sqrt(1.0 - d2);
            // Light direction (-1, -1, 1.5), normalised: its length is sqrt(4.25).
            const double lambert = std::max(0.0, (-dx - dy + 1.5 * dz) / std::sqrt(4.25));
            const double shade = 0.15 + 0.85 * lambert;
            const double highlight = lambert > 0.97 ? (lambert - 0.97) / 0.03 * 200.0 : 0.0;
            set(image, x, y, clampByte(s.r * shade + highlight), clampByte(s.g * shade + highlight),
                clampByte(s.b * shade + highlight));
        }
}

}  // namespace

Image renderTestFrame() {
    Image image = blankImage(kTestFrameWidth, kTestFrameHeight);

    // Top band.
    for (int32_t y = 0; y < 160; ++y) {
        for (int32_t x = 0; x < 160; ++x) set(image, x, y, 96, 128, 160);  // flat area
        for (int32_t x = 160; x < 480; ++x) {
            const int r = (x - 160) * 255 / 319;
            set(image, x, y, r, y * 255 / 159, 255 - r);  // colour ramp
        }
    }
    zonePlate(image, 480, 0, 160);

    // Lower left: spheres on a dark vertical gradient.
    for (int32_t y = 160; y < 480; ++y)
        for (int32_t x = 0; x < 320; ++x) set(image, x, y, 10, 12 + (y - 160) / 8, 30 + (y - 160) / 4);
    sphere(image, {90, 260, 70, 230, 60, 50});
    sphere(image, {230, 300, 75, 60, 200, 80});
    sphere(image, {130, 410, 55, 70, 110, 240});

    // Lower middle: a checkerboard of 20-pixel squares cut by a diagonal edge.
    for (int32_t y = 160; y < 480; ++y)
        for (int32_t x = 320; x < 480; ++x) {
            const bool white = ((x - 320) / 20 + (y - 160) / 20) % 2 == 0;
            if ((x - 320) * 2 > (y - 160))
                set(image, x, y, white ? 250 : 5, white ? 250 : 5, white ? 250 : 5);
            else
                set(image, x, y, white ? 255 : 200, white ? 220 : 30, white ? 80 : 30);
        }

    // Lower right: fine detail, one and two pixels wide.
    for (int32_t y = 160; y < 480; ++y)
        for (int32_t x = 480; x < 640; ++x) {
            int v;
            if (y < 240)
                v = x % 2 ? 230 : 20;                      // one-pixel vertical stripes
            else if (y < 320)
                v = (y / 2) % 2 ? 230 : 20;                // two-pixel horizontal stripes
            else if (y < 400)
                v = (x % 4 == 0 && y % 4 == 0) ? 255 : 40;  // single-pixel dots
            else
                v = ((x + y) % 6 < 3) ? 200 : 60;           // diagonal lines
            set(image, x, y, v, v, v);
        }
    return image;
}

}  // namespace qor::tool
