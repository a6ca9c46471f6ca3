// Reading: the format is settled first (content, then name), then the header
// is checked against the pixel limit, and only then are samples allocated
// and read. 8-bit RGB and RGBA files are read straight into the Image; any
// other layout is read whole in its own depth into the ImageOrigin, and the
// Image's bytes are made from it by the rule of depth_conversion.h.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>

#include "tools/qor-filter/depth_conversion.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/image_origin.h"
#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/netpbm_io.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

using OIIO::TypeDesc;

// Enough of a file's start to tell its format, and a PAM's header.
constexpr size_t kSniffBytes = 64 * 1024;

// An image known by its bytes in memory or by a file's path.
struct Source {
    // Shown in error messages and matched by extension in settleFormat, so for an image in memory
    // it is a label that can still affect which format is accepted.
    std::string name;
    std::string path;              // empty: the image is in [data, data + size)
    // Borrowed, not owned: the caller's bytes must stay alive until decode returns.
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Lets a unique_ptr close the stream on each way out, including the throws below; unique_ptr does
// not call it for a null pointer, so a failed fopen is fine.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads blocks until `limit` bytes are held, or to the end of the file when `whole` is set, in
// which case `limit` is ignored and callers pass 0. A file shorter than the limit gives a shorter
// vector, and an empty file an empty one.
std::vector<uint8_t> readFileStart(const std::string& path, size_t limit, bool whole) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t block[64 * 1024];
    size_t n;
    while ((whole || bytes.size() < limit) && (n = std::fread(block, 1, sizeof block, file.get())) > 0)
        bytes.insert(bytes.end(), block, block + n);
    // fread returns 0 both at the end of the file and on an error, so the stream has to be asked
    // which of the two ended the loop.
    if (std::ferror(file.get())) throw fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    // The loop adds whole blocks and can overshoot: with a limit of 100 bytes and a 1000-byte
    // file, 1000 are read and 900 cut off here.
    if (!whole && bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

// OpenImageIO's message, first line only: every message of the tool is one line.
// libpng, as OpenImageIO calls it, prints its errors on stderr itself. The
// chunk structure is checked first (every length within the file, every
// CRC right, IEND at the end), so a truncated or damaged file is refused
// here in one line and never reaches it.
void checkPngChunks(const uint8_t* data, size_t size, const std::string& name) {
    // The first chunk follows the 8-byte PNG signature. The caller must already have recognised
    // the content as PNG, since `size - at` is unsigned and would wrap for fewer than 8 bytes.
    size_t at = 8;
    for (;;) {
        // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC. Having
        // that many left is also what keeps the subtraction in the next check from wrapping.
        if (size - at < 12) throw fileError(name, "truncated PNG image: the file ends before its IEND chunk");
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                                uint32_t(data[at + 2]) << 8 | data[at + 3];
        // Compared by subtraction, not as `at + 12 + length > size`, so that a huge stored length
        // cannot overflow the sum and pass.
        if (length > size - at - 12)
            throw fileError(name, "truncated PNG image: the file ends inside a " +
                                      std::string(reinterpret_cast<const char*>(data + at + 4), 4) + " chunk");
        const uint8_t* c = data + at + 8 + length;
        const uint32_t stored = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
        // A PNG chunk's CRC covers its type and data but not its length field, hence the start at
        // `at + 4` and the count of 4 + length.
        if (uint32_t(crc32(0, data + at + 4, uInt(4 + length))) != stored)
            throw fileError(name, "damaged PNG image: the " +
                                      std::string(reinterpret_cast<const char*>(data + at + 4), 4) +
                                      " chunk's checksum is wrong");
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return;
        // An IHDR at offset 8 has 13 data bytes, so the next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + size_t(length);
    }
}

// Cuts the message at its first newline, then strips trailing spaces and carriage returns. An
// empty result is replaced by a general phrase, so the callers' text after the colon is never
// blank.
std::string firstLine(std::string message) {
    const size_t newline = message.find('\n');
    if (newline != std::string::npos) message.resize(newline);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\r')) message.pop_back();
    return message.empty() ? "its samples end early or are damaged" : message;
}

// Content decides, and the name can only contradict it or stand in for it. An image whose bytes
// say one format and whose extension says another is refused, not read by either rule. `start`
// needs just the first bytes of the image.
const ImageFormat& settleFormat(const Source& source, const uint8_t* start, size_t size) {
    if (size == 0) throw fileError(source.name, "empty file, not an image");
    const ImageFormat* byContent = formatForContent(start, size);
    const ImageFormat* byName = formatForName(source.name);
    if (byContent && byName && byContent != byName) {
        const size_t dot = source.name.find_last_of('.');
        throw fileError(source.name, std::string("a ") + byContent->name + " image named " +
                                         source.name.substr(dot) + " (rename it ." +
                                         (byContent->extensions.front() + 1) + ")");
    }
    if (byContent) return *byContent;
    // Targa has no signature at the start of the file, so it is the one format accepted on its
    // name alone. Other names with unrecognised content fall through to the error.
    if (byName && std::strcmp(byName->oiioName, "targa") == 0) return *byName;
    throw fileError(source.name, "not an image of a known format (" + writableFormatList() + ", gif)");
}

// Folds OpenImageIO's types into the five the module handles. Signed 8-bit goes to 16 bits, the
// 64-bit integers go to 32, and whatever is not listed, double included, is read as float.
SampleType sampleTypeOf(TypeDesc type) {
    switch (type.basetype) {
        case TypeDesc::UINT8: return SampleType::kUint8;
        case TypeDesc::UINT16: case TypeDesc::INT8: case TypeDesc::INT16: return SampleType::kUint16;
        case TypeDesc::UINT32: case TypeDesc::INT32: case TypeDesc::UINT64: case TypeDesc::INT64:
            return SampleType::kUint32;
        case TypeDesc::HALF: return SampleType::kHalf;
        default: return SampleType::kFloat;
    }
}

// The widest of the file's channel types: reading every channel in it loses nothing.
SampleType fileTypeOf(const OIIO::ImageSpec& spec) {
    // A float type beats an integer one whatever their widths; between two of a kind the one with
    // more bits wins. Half-float colours with a float depth channel give kFloat, and 8-bit colours
    // with one half channel give kHalf. With no per-channel formats, the common format stands.
    SampleType widest = sampleTypeOf(spec.format);
    for (TypeDesc t : spec.channelformats) {
        const SampleType s = sampleTypeOf(t);
        if (isFloat(s) && !isFloat(widest)) widest = s;
        else if (isFloat(s) == isFloat(widest) && sampleBits(s) > sampleBits(widest)) widest = s;
    }
    return widest;
}

// Must run before anything is sized from the header, because decode multiplies these same
// dimensions to allocate its buffers. Deep images, volumes and empty sizes are refused along with
// those over the pixel limit.
void checkHeader(const OIIO::ImageSpec& spec, const ImageFormat& format, const std::string& name,
                 int64_t maxPixels) {
    if (spec.deep) throw fileError(name, "unsupported " + std::string(format.name) + " layout: deep samples");
    if (spec.width <= 0 || spec.height <= 0 || spec.depth > 1)
        throw fileError(name, "unsupported " + std::string(format.name) + " layout: " + std::to_string(spec.width) +
                                  "x" + std::to_string(spec.height) + "x" + std::to_string(spec.depth));
    // One factor is widened first, so the product is formed in 64 bits: 65536 x 65536 is
    // 4294967296, which would overflow an int.
    if (int64_t(spec.width) * spec.height > maxPixels)
        throw fileError(name, std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                                  " is more than the limit of " + std::to_string(maxPixels) +
                                  " pixels (--max-pixels)");
    if (spec.nchannels < 1 || spec.nchannels > 64)
        throw fileError(name, "unsupported " + std::string(format.name) + " layout: " +
                                  std::to_string(spec.nchannels) + " channels");
}

// Prefers the depth the file declares to that of the type it is read in, so a 12-bit file held in
// 16-bit samples is called "12-bit". Without the attribute, the type's own width is used.
std::string depthWords(const ImageOrigin& origin) {
    const int bits = origin.spec.get_int_attribute("oiio:BitsPerSample", 0);
    switch (origin.fileType) {
        case SampleType::kHalf: return "half-float";
        case SampleType::kFloat: return "float";
        default: return std::to_string(bits > 0 ? bits : sampleBits(origin.fileType)) + "-bit";
    }
}

// The Image's bytes from the origin's samples, and what that conversion did.
void makeBytes(Image& image, ImageOrigin& origin) {
    // The image's size, the origin's layout fields and its samples must all be set by now;
    // describeLayout and the read in decode do that.
    const size_t pixels = size_t(image.width) * size_t(image.height);
    const size_t nc = size_t(origin.channelCount());
    const size_t cc = size_t(origin.colourChannels);
    const int alpha = origin.alphaChannel();
    image.rgb.resize(3 * pixels);
    if (alpha >= 0) image.alpha.resize(pixels);
    const uint8_t* s = origin.samples.data();
    // Shared by the integer depths: `sample` fetches by index in samples, not bytes, and `byteOf`
    // narrows the value. A grey file repeats its channel 0 in R, G and B. With grey and alpha (nc
    // = 2), pixel 5 takes its three colours from sample 10 and its alpha from sample 11.
    const auto colour = [&](auto byteOf, auto sample) {
        for (size_t i = 0; i < pixels; ++i) {
            for (size_t c = 0; c < 3; ++c) image.rgb[3 * i + c] = byteOf(sample(i * nc + (cc == 3 ? c : 0)));
            if (alpha >= 0) image.alpha[i] = byteOf(sample(i * nc + size_t(alpha)));
        }
    };
    switch (origin.sampleType) {
        case SampleType::kUint8: colour([](uint8_t v) { return v; }, [&](size_t k) { return s[k]; }); break;
        case SampleType::kUint16:
            colour(byteFromUint16, [&](size_t k) { return reinterpret_cast<const uint16_t*>(s)[k]; });
            break;
        case SampleType::kUint32:
            colour(byteFromUint32, [&](size_t k) { return reinterpret_cast<const uint32_t*>(s)[k]; });
            break;
        default: {
            const float* f = reinterpret_cast<const float*>(s);
            // The colours are gathered into a packed RGB array first, because encodeLinearToSrgb
            // works in place on such pixels and the origin's samples must stay as read for the
            // writer.
            std::vector<float> rgb(3 * pixels);
            for (size_t i = 0; i < pixels; ++i)
                for (size_t c = 0; c < 3; ++c) rgb[3 * i + c] = f[i * nc + (cc == 3 ? c : 0)];
            if (!origin.floatIsSrgb) encodeLinearToSrgb(rgb.data(), pixels);
            // Counted over the encoded values before they are narrowed, so that one notice is
            // given per kind of clipping however many samples are affected. A NaN compares false
            // both times and is counted in neither.
            size_t above = 0, below = 0;
            for (size_t k = 0; k < rgb.size(); ++k) {
                above += rgb[k] > 1.0f;
                below += rgb[k] < 0.0f;
                image.rgb[k] = byteFromUnit(rgb[k]);
            }
            // Alpha is coverage, not light, so it skips the sRGB curve that the colours went
            // through.
            if (alpha >= 0)
                for (size_t i = 0; i < pixels; ++i) image.alpha[i] = byteFromUnit(f[i * nc + size_t(alpha)]);
            if (above) origin.notices.push_back("colour values above 1.0 clipped to 1.0 for the 8-bit filter");
            if (below) origin.notices.push_back("negative colour values clipped to 0 for the 8-bit filter");
        }
    }
    if (origin.fileType == SampleType::kUint8) return;
    if (isFloat(origin.fileType))
        origin.notices.push_back(depthWords(origin) +
                                 (origin.floatIsSrgb ? " input (sRGB) filtered at 8 bits per channel"
                                                     : " input (scene-linear) encoded to sRGB and filtered at 8 "
                                                       "bits per channel"));
    else
        origin.notices.push_back(depthWords(origin) + " input filtered at 8 bits per channel");
}

// Splits packed RGBA into RGB and an alpha plane without a second colour buffer. Going forwards is
// what makes this work: pixel i is written at 3i to 3i + 2 and read from 4i to 4i + 3, so no write
// reaches a later pixel. Pixel 1 moves from bytes 4-6 to 3-5, and its alpha comes from byte 7.
void moveAlphaOut(Image& image) {
    const size_t pixels = size_t(image.width) * size_t(image.height);
    image.alpha.resize(pixels);
    std::vector<uint8_t>& p = image.rgb;
    for (size_t i = 0; i < pixels; ++i) {
        p[3 * i] = p[4 * i];
        p[3 * i + 1] = p[4 * i + 1];
        p[3 * i + 2] = p[4 * i + 2];
        image.alpha[i] = p[4 * i + 3];
    }
    p.resize(3 * pixels);
    p.shrink_to_fit();
}

// Fills the origin's layout fields from its image description and says whether the
// Image's bytes alone hold the whole file (8-bit RGB, or RGBA with alpha last).
bool describeLayout(ImageOrigin& origin) {
    // A reference, so the changes made to origin.spec.alpha_channel below are seen through `spec`
    // as well.
    const OIIO::ImageSpec& spec = origin.spec;
    origin.fileType = fileTypeOf(spec);
    origin.sampleType = isFloat(origin.fileType) ? SampleType::kFloat : origin.fileType;
    // One or two channels count as grey, with the second as alpha or an extra; from three on, the
    // first three are the colours.
    origin.colourChannels = spec.nchannels >= 3 ? 3 : 1;
    // An index outside the file's channels would make later code read past each pixel, so it is
    // treated as no alpha.
    if (spec.alpha_channel >= spec.nchannels) origin.spec.alpha_channel = -1;
    if (origin.colourChannels == 3 && spec.alpha_channel >= 0 && spec.alpha_channel < 3)
        origin.spec.alpha_channel = -1;  // an "alpha" among the colours is filtered as a colour
    // Some readers (GIF's) name the channel "A" without marking it alpha.
    for (int c = origin.colourChannels; c < spec.nchannels && origin.spec.alpha_channel < 0; ++c)
        if (c < int(spec.channelnames.size()) && (spec.channelnames[size_t(c)] == "A" || spec.channelnames[size_t(c)] == "Alpha"))
            origin.spec.alpha_channel = c;
    const std::string space = spec.get_string_attribute("oiio:ColorSpace");
    origin.floatIsSrgb = OIIO::Strutil::iequals(space, "sRGB");
    // Grey is excluded because its bytes still have to be spread over R, G and B, and a fourth
    // channel that is not alpha because the Image has no place for it.
    return origin.fileType == SampleType::kUint8 &&
           (spec.nchannels == 3 || (spec.nchannels == 4 && origin.spec.alpha_channel == 3));
}

// OpenImageIO stops the transfer when its progress callback returns true.
bool readCallback(void*, float) { return interrupted(); }

// The reader returned may still use `memory`, and may be reading the file named in `*temporary`,
// so the caller has to keep both until the reader is gone. `*temporary` is left empty unless a
// file was made.
std::unique_ptr<OIIO::ImageInput> openWithOpenImageIo(const Source& source, const ImageFormat& format,
                                                      OIIO::Filesystem::IOMemReader* memory,
                                                      std::string* temporary) {
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(format.oiioName);
    if (!in) throw fileError(source.name, std::string("this OpenImageIO has no ") + format.name + " reader");
    OIIO::ImageSpec config;
    // Colour and alpha exactly as stored: no premultiplication on the way in.
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::string path = source.path;
    if (path.empty()) {
        // The proxy has to be set before open; the name then serves the reader as a label, not as
        // a file to find.
        if (in->supports("ioproxy")) {
            in->set_ioproxy(memory);
            path = source.name;
        } else {
            // A reader that takes only files gets one, private and removed after.
            char name[] = "/tmp/qor-filter-read-XXXXXX";
            const int fd = mkstemp(name);
            if (fd < 0) throw fileError(source.name, std::string("cannot be read: ") + std::strerror(errno));
            *temporary = name;
            // The name is already in `*temporary` at this point, so the caller removes the file
            // even if this write falls short. A partial write counts as a failure.
            const bool written = ::write(fd, source.data, source.size) == ssize_t(source.size);
            ::close(fd);
            if (!written) throw fileError(source.name, "cannot be read: no room for a temporary copy");
            path = name;
        }
    }
    OIIO::ImageSpec spec;
    if (!in->open(path, spec, config))
        throw fileError(source.name, "not a readable " + std::string(format.name) + " image: " +
                                         firstLine(in->geterror()));
    return in;
}

// Both ways of reading end in an Image with its origin attached, and the header is checked before
// samples are allocated. `start` may be just the beginning of the file when `source.path` is set;
// otherwise it is the whole image.
Image decode(const Source& source, const uint8_t* start, size_t startSize, int64_t maxPixels) {
    const ImageFormat& format = settleFormat(source, start, startSize);
    auto origin = std::make_shared<ImageOrigin>();
    origin->format = &format;
    Image image;

    if (std::strcmp(format.oiioName, "pam") == 0) {
        const PamHeader header = parsePamHeader(start, startSize, source.name);
        origin->spec = pamSpec(header);
        checkHeader(origin->spec, format, source.name, maxPixels);
        // Declared outside the branch because `data` points into it when the image comes from a
        // path. An image in memory is used where it lies.
        std::vector<uint8_t> whole;
        const uint8_t* data = source.data;
        size_t size = source.size;
        if (!source.path.empty()) {
            whole = readFileStart(source.path, 0, true);
            data = whole.data();
            size = whole.size();
        }
        origin->samples = readPamSamples(header, data, size, source.name);
    } else {
        // Needs the whole file in memory, which readImage arranges for a PNG by leaving the path
        // empty.
        if (std::strcmp(format.oiioName, "png") == 0) checkPngChunks(source.data, source.size, source.name);
        OIIO::Filesystem::IOMemReader memory(source.data, source.size);
        std::string temporary;
        // Declared before the reader, so destroyed after it: the temporary file is removed once
        // the reader is gone, and also when something below throws.
        struct Unlink {
            std::string* path;
            ~Unlink() { if (!path->empty()) ::unlink(path->c_str()); }
        } unlink{&temporary};
        std::unique_ptr<OIIO::ImageInput> in = openWithOpenImageIo(source, format, &memory, &temporary);
        origin->spec = in->spec();
        checkHeader(origin->spec, format, source.name, maxPixels);
        const OIIO::ImageSpec spec = origin->spec;
        if (in->seek_subimage(1, 0)) {
            origin->notices.push_back("only the first image of a " + std::string(format.name) +
                                      " file of several is filtered");
            // The probe moved the reader to the second image, so it has to go back before the
            // samples are read.
            in->seek_subimage(0, 0);
        }
        in->geterror();  // a failed seek past the last subimage is no error of the file
        image.width = spec.width;
        image.height = spec.height;
        const bool bytesAlone = describeLayout(*origin);
        const size_t pixels = size_t(spec.width) * size_t(spec.height);
        // Bytes that are the whole story go straight to the Image and `samples` stays empty, which
        // is how the writer later knows to take alpha from the Image. A 100 x 50 RGBA file of 16
        // bits instead gets 5000 * 4 * 2 = 40000 bytes in the origin.
        std::vector<uint8_t>& target = bytesAlone ? image.rgb : origin->samples;
        target.resize(pixels * size_t(spec.nchannels) * size_t(sampleBits(origin->sampleType) / 8));
        if (!in->read_image(0, 0, 0, spec.nchannels, typeDescOf(origin->sampleType), target.data(),
                            OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride, readCallback, nullptr)) {
            // A cancelled read also returns false, so the interrupt is asked about first;
            // otherwise the file would be reported as damaged.
            if (interrupted()) throw fileError(source.name, "not read: interrupted");
            throw fileError(source.name, "truncated or damaged " + std::string(format.name) + " image: " +
                                             firstLine(in->geterror()));
        }
        in->close();
        if (bytesAlone && spec.nchannels == 4) moveAlphaOut(image);
        if (bytesAlone) {
            image.origin = std::move(origin);
            return image;
        }
    }
    if (std::strcmp(format.oiioName, "pam") == 0) {
        // The result is ignored: a PAM's samples are already in the origin, so even an 8-bit RGB
        // one goes through makeBytes and keeps its samples.
        describeLayout(*origin);
        image.width = origin->spec.width;
        image.height = origin->spec.height;
    }
    makeBytes(image, *origin);
    image.origin = std::move(origin);
    return image;
}


// stdin, read whole into memory: the readers look at its first bytes and
// start again, as they do with a file. No image of `maxPixels` pixels takes
// more than 16 bytes a pixel (float RGBA, uncompressed) and some headers,
// so an endless stream is refused at that size rather than filling memory.
std::vector<uint8_t> standardInput(int64_t maxPixels) {
    // The cap on maxPixels keeps the multiplication by 16 within 64 bits. A limit of 1000000
    // pixels allows 16000000 + 1048576 = 17048576 bytes.
    const uint64_t limit = uint64_t(std::min<int64_t>(maxPixels, int64_t(1) << 40)) * 16 + (uint64_t(1) << 20);
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) {
        bytes.insert(bytes.end(), block, block + n);
        if (bytes.size() > limit)
            throw fileError("stdin", "more bytes than any image within the limit of " + std::to_string(maxPixels) +
                                         " pixels");
    }
    if (std::ferror(stdin)) throw fileError("stdin", std::string("cannot be read: ") + std::strerror(errno));
    if (bytes.empty()) throw fileError("stdin", "empty, not an image");
    return bytes;
}

}  // namespace

std::string displayName(const std::string& path) { return path == kStandardStream ? "stdin" : path; }

// Judges by the name alone; the file is not opened and need not exist.
bool isReadableImageName(const std::string& path) { return formatForName(path) != nullptr; }

// Standard input and PNG files are decoded from memory, other files by their path after a look at
// their first 64 KiB.
Image readImage(const std::string& path, int64_t maxPixels) {
    if (path == kStandardStream) {
        const std::vector<uint8_t> bytes = standardInput(maxPixels);
        return readImageBuffer(bytes.data(), bytes.size(), "stdin", maxPixels);
    }
    const std::vector<uint8_t> start = readFileStart(path, kSniffBytes, false);
    Source source;
    source.name = path;
    const ImageFormat* format = formatForContent(start.data(), start.size());
    if (format && std::strcmp(format->oiioName, "png") == 0) {
        // Read whole, once: the chunk check and the decoder share the bytes.
        const std::vector<uint8_t> whole = readFileStart(path, 0, true);
        // The path stays empty, which tells decode to use these bytes; `whole` outlives the call.
        source.data = whole.data();
        source.size = whole.size();
        return decode(source, whole.data(), whole.size(), maxPixels);
    }
    source.path = path;
    return decode(source, start.data(), start.size(), maxPixels);
}

// The bytes are borrowed for the length of the call and not kept in the result.
Image readImageBuffer(const uint8_t* data, size_t size, const std::string& name, int64_t maxPixels) {
    Source source;
    source.name = name;
    source.data = data;
    source.size = size;
    return decode(source, data, size, maxPixels);
}

// The reference points into the image's origin and is good for as long as that lives. An image
// without an origin gets a shared empty list, so callers need no null check.
const std::vector<std::string>& readNotices(const Image& image) {
    static const std::vector<std::string> none;
    return image.origin ? image.origin->notices : none;
}

}  // namespace qor::tool
