// The header is read as whitespace-separated words, '#' lines skipped, so
// a header written by any Netpbm-compatible tool is taken. TUPLTYPE is
// informative only: DEPTH says how many samples there are.
#include "tools/qor-filter/netpbm_io.h"

#include <cstdio>
#include <cstring>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// A cursor over the header bytes that hands out one word at a time and stays on the current line
// until nextLine() is called. Because word() stops at a newline, a field with no value reads as an
// empty string instead of borrowing the key of the next line. It holds a pointer into the caller's
// data, which has to outlive it.
class HeaderWords {
public:
    HeaderWords(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next word of the current line, or "" at the end of the line.
    std::string word() {
        while (pos_ < size_ && (data_[pos_] == ' ' || data_[pos_] == '\t' || data_[pos_] == '\r')) ++pos_;
        const size_t start = pos_;
        while (pos_ < size_ && !std::isspace(data_[pos_])) ++pos_;
        return std::string(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    }
    // Moves past the end of the current line; false at the end of the data.
    bool nextLine() {
        while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
        // A last line without its newline counts as cut off; the caller turns the false into an
        // error.
        if (pos_ >= size_) return false;
        ++pos_;
        return true;
    }
    size_t position() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Returns -1 for anything but plain digits up to `limit`, so the caller's range checks catch
// absent and malformed values alike. At most twelve digits keep v below 10^12, so the sum cannot
// overflow int64_t before it is compared with the limit.
int64_t headerNumber(const std::string& text, int64_t limit) {
    if (text.empty() || text.size() > 12) return -1;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v <= limit ? v : -1;
}

}  // namespace

PamHeader parsePamHeader(const uint8_t* data, size_t size, const std::string& name) {
    if (size < 3 || std::memcmp(data, "P7\n", 3) != 0) throw fileError(name, "not a PAM image");
    HeaderWords words(data, size);
    words.nextLine();
    PamHeader h;
    // -1 marks a field not seen yet, and the checks after the loop reject a header that leaves it
    // so. A field given twice keeps its last value.
    h.width = h.height = h.depth = -1;
    int64_t maxval = -1;
    for (;;) {
        const std::string key = words.word();
        if (key == "ENDHDR") {
            if (!words.nextLine()) throw fileError(name, "truncated PAM image: nothing after its header");
            break;
        }
        if (key == "WIDTH") h.width = headerNumber(words.word(), 0x7fffffff);
        else if (key == "HEIGHT") h.height = headerNumber(words.word(), 0x7fffffff);
        else if (key == "DEPTH") h.depth = int(headerNumber(words.word(), 1000));
        else if (key == "MAXVAL") maxval = headerNumber(words.word(), 65535);
        else if (key != "TUPLTYPE" && !key.empty() && key[0] != '#')
            throw fileError(name, "malformed PAM header: unknown field " + key);
        if (!words.nextLine()) throw fileError(name, "malformed PAM header: no ENDHDR");
    }
    if (h.width <= 0 || h.height <= 0 || maxval <= 0) throw fileError(name, "malformed PAM header");
    if (h.depth < 1 || h.depth > 4)
        throw fileError(name, "unsupported PAM layout: DEPTH " + std::to_string(h.depth) + " (1 to 4 are read)");
    h.maxval = uint32_t(maxval);
    // The cursor stands just past the newline of ENDHDR. With the lines WIDTH 2, HEIGHT 1, DEPTH 1
    // and MAXVAL 255 in between, that is 3 + 8 + 9 + 8 + 11 + 7 = 46 bytes.
    h.headerSize = words.position();
    return h;
}

OIIO::ImageSpec pamSpec(const PamHeader& h) {
    OIIO::ImageSpec spec(int(h.width), int(h.height), h.depth,
                         h.maxval == 255 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
    if (h.depth == 2 || h.depth == 4) {
        // Alpha comes last: index 1 of 2 channels, or 3 of 4.
        spec.alpha_channel = h.depth - 1;
        spec.channelnames = h.depth == 2 ? std::vector<std::string>{"Y", "A"}
                                         : std::vector<std::string>{"R", "G", "B", "A"};
    } else if (h.depth == 1) {
        spec.channelnames = {"Y"};
    }
    return spec;
}

std::vector<uint8_t> readPamSamples(const PamHeader& h, const uint8_t* data, size_t size, const std::string& name) {
    // parsePamHeader keeps width and height below 2^31 and depth at 4 or less, so this product
    // fits a 64-bit size_t.
    const size_t count = size_t(h.width) * size_t(h.height) * size_t(h.depth);
    const size_t bytesPerSample = h.maxval > 255 ? 2 : 1;
    // The first test keeps the unsigned subtraction from wrapping. Dividing the bytes at hand,
    // instead of multiplying count, does the same for a huge count. Bytes beyond the samples are
    // accepted and ignored.
    if (size < h.headerSize || (size - h.headerSize) / bytesPerSample < count)
        throw fileError(name, "truncated PAM image: " + std::to_string(size - std::min(size, h.headerSize)) +
                                  " bytes of samples where " + std::to_string(count * bytesPerSample) +
                                  " are needed");
    const uint8_t* in = data + h.headerSize;
    if (h.maxval == 255) return std::vector<uint8_t>(in, in + count);
    std::vector<uint8_t> out(2 * count);
    auto* samples = reinterpret_cast<uint16_t*>(out.data());
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = bytesPerSample == 2 ? uint32_t(in[2 * i]) << 8 | in[2 * i + 1] : in[i];
        // Without the clamp, a sample above MAXVAL would scale past 65535 and wrap in the cast
        // below.
        if (v > h.maxval) v = h.maxval;
        // Adding half of maxval rounds to the nearest value, and the largest sum, 65535 * 65535 +
        // 32767, still fits 32 bits. With MAXVAL 1023, a sample of 512 gives 33554431 / 1023 =
        // 32800; with MAXVAL 65535 samples come out unchanged.
        samples[i] = uint16_t((v * 65535u + h.maxval / 2) / h.maxval);
    }
    return out;
}

namespace {

// The samples after a header: big-endian when 16 bits.
void appendSamples(std::vector<uint8_t>& out, size_t count, int bits, const uint8_t* samples) {
    if (bits == 8) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    const auto* in = reinterpret_cast<const uint16_t*>(samples);
    const size_t start = out.size();
    out.resize(start + 2 * count);
    // Taken after the resize, which may move the buffer.
    uint8_t* o = out.data() + start;
    for (size_t i = 0; i < count; ++i) {
        o[2 * i] = uint8_t(in[i] >> 8);
        o[2 * i + 1] = uint8_t(in[i]);
    }
}

}  // namespace

std::vector<uint8_t> encodePnm(int width, int height, int channels, int bits, const uint8_t* samples, bool ascii) {
    // Any channel count but 3 is labelled grey, so the caller must pass 1 or 3 for the header to
    // match the samples.
    const char kind = channels == 3 ? (ascii ? '3' : '6') : (ascii ? '2' : '5');
    const std::string header = std::string("P") + kind + "\n" + std::to_string(width) + " " + std::to_string(height) +
                               "\n" + (bits == 8 ? "255" : "65535") + "\n";
    const size_t count = size_t(width) * size_t(height) * size_t(channels);
    std::vector<uint8_t> out(header.begin(), header.end());
    if (!ascii) {
        appendSamples(out, count, bits, samples);
        return out;
    }
    // Text: one line of samples per image line, as Netpbm's own tools write it.
    const auto* wide = reinterpret_cast<const uint16_t*>(samples);
    const size_t perLine = size_t(width) * size_t(channels);
    // The longest text, 65535 with its terminator, takes six bytes.
    char number[8];
    for (size_t i = 0; i < count; ++i) {
        const unsigned v = bits == 8 ? samples[i] : wide[i];
        const int n = std::snprintf(number, sizeof number, "%u", v);
        out.insert(out.end(), number, number + n);
        // For RGB lines two pixels wide perLine is 6, so samples 6, 12, 18 and so on end a line.
        out.push_back((i + 1) % perLine == 0 ? '\n' : ' ');
    }
    return out;
}

std::vector<uint8_t> encodePam(int width, int height, int channels, int bits, const uint8_t* samples) {
    // Indexed by channels - 1, so channels must be 1 to 4.
    static const char* const kTupleTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nDEPTH " + std::to_string(channels) + "\nMAXVAL " +
                               (bits == 8 ? "255" : "65535") + "\nTUPLTYPE " + kTupleTypes[channels - 1] +
                               "\nENDHDR\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    appendSamples(out, size_t(width) * size_t(height) * size_t(channels), bits, samples);
    return out;
}

}  // namespace qor::tool
