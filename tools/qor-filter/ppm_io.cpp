// Netpbm headers: magic, width, height, maxval, each separated by whitespace
// or '#' comments, then one whitespace byte and the raster.
#include "tools/qor-filter/ppm_io.h"

#include <cctype>
#include <vector>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// Reads one unsigned decimal header field, skipping whitespace and '#'
// comments before it. Returns -1 when there is none or it exceeds `limit`.
int64_t headerNumber(FILE* file, int64_t limit) {
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != EOF) c = std::fgetc(file);
        } else if (c != EOF && std::isspace(c)) {
            c = std::fgetc(file);
        } else {
            break;
        }
    }
    // A sign, a letter or the end of the file here means there is no field; c is the first
    // character after blanks and comments.
    if (c == EOF || !std::isdigit(c)) return -1;
    int64_t value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value within limit before the next multiplication, so the
        // int64_t cannot overflow with the limits used here, however many digits the file holds.
        if (value > limit) return -1;
        c = std::fgetc(file);
    }
    // Exactly one whitespace character ends the field; after maxval it is the
    // last byte before the raster.
    if (c == EOF || !std::isspace(c)) return -1;
    return value;
}

// Adding half of maxval before dividing rounds to the nearest value: with maxval 1000, sample 100
// gives (25500 + 500) / 1000 = 26. Clamping first keeps a sample above maxval from wrapping in the
// uint8_t.
uint8_t scaled(unsigned sample, unsigned maxval) {
    if (maxval == 255) return uint8_t(sample);
    if (sample > maxval) sample = maxval;
    return uint8_t((sample * 255u + maxval / 2) / maxval);
}

}  // namespace

Image readPpm(FILE* file, const std::string& name, int64_t maxPixels) {
    const int p = std::fgetc(file), kind = std::fgetc(file);
    if (p != 'P' || (kind != '6' && kind != '5')) throw fileError(name, "not a binary PPM or PGM image");
    const int64_t width = headerNumber(file, 0x7fffffff);
    // Once a field fails, the later ones become -1 without reading on, so one test below covers
    // all three. Zero passes headerNumber and is refused there.
    const int64_t height = width < 0 ? -1 : headerNumber(file, 0x7fffffff);
    const int64_t maxval = height < 0 ? -1 : headerNumber(file, 65535);
    if (width <= 0 || height <= 0 || maxval <= 0) throw fileError(name, "malformed PPM header");
    if (width * height > maxPixels)
        throw fileError(name, std::to_string(width) + "x" + std::to_string(height) + " is more than the limit of " +
                                  std::to_string(maxPixels) + " pixels (--max-pixels)");

    Image image;
    image.width = int32_t(width);
    image.height = int32_t(height);
    const size_t channels = kind == '6' ? 3 : 1;
    const size_t bytesPerSample = maxval > 255 ? 2 : 1;
    const size_t lineSamples = channels * size_t(width);
    image.rgb.resize(3 * size_t(width) * size_t(height));
    std::vector<uint8_t> line(lineSamples * bytesPerSample);
    for (int32_t y = 0; y < image.height; ++y) {
        if (std::fread(line.data(), 1, line.size(), file) != line.size())
            throw fileError(name, "truncated PPM image: the raster ends at line " + std::to_string(y));
        uint8_t* out = image.at(0, y);
        for (size_t i = 0; i < lineSamples; ++i) {
            // Two-byte samples are stored high byte first: bytes 1 and 2 make 1 << 8 | 2 = 258.
            const unsigned sample = bytesPerSample == 2 ? unsigned(line[2 * i]) << 8 | line[2 * i + 1] : line[i];
            const uint8_t v = scaled(sample, unsigned(maxval));
            if (channels == 3) {
                out[i] = v;
            } else {
                // A grey line has one sample per pixel, so i counts pixels here; in colour it
                // already counts output bytes.
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
            }
        }
    }
    return image;
}

bool writePpm(FILE* file, const Image& image) {
    if (std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height) < 0) return false;
    // Relies on rgb being packed rows of 3 * width bytes, with no padding, to match the header
    // just written.
    return std::fwrite(image.rgb.data(), 1, image.rgb.size(), file) == image.rgb.size();
}

}  // namespace qor::tool
