// Writing: a plan first (which channels the output format keeps, in which
// depth, with which metadata), then one buffer of samples in that layout,
// handed to OpenImageIO's writer for the format (or the PAM encoder).
//
// The filtered RGB comes from the Image; alpha and every other channel from
// the file it was read from, converted only when the output's depth differs.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "tools/qor-filter/depth_conversion.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/image_origin.h"
#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/output_file.h"
#include "tools/qor-filter/netpbm_io.h"
#include "tools/qor-filter/png_encoder.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

using OIIO::TypeDesc;

// The prefixes of OpenImageIO's format-specific metadata: meaningful only
// to the format that wrote them, dropped when the output is another.
const char* const kFormatPrefixes[] = {"png:", "openexr:", "tiff:", "targa:", "jpeg:", "bmp:",
                                       "dpx:", "pnm:", "webp:", "hdr:", "gif:"};

// For sizes and offsets into sample buffers that are kept as plain bytes.
size_t bytesOf(SampleType type) { return size_t(sampleBits(type) / 8); }

// A channel of the output: a colour (0, 1, 2 of the filtered RGB) or a
// channel of the file read, by its index there.
struct OutputChannel {
    // Decides what `index` counts: with it set, a position in the Image's RGB triple; without it,
    // a channel of the file that was read.
    bool colour;
    int index;
    std::string name;
};

// Settled completely before a sample is converted. The order of `channels` is the interleaving of
// the buffer, and spec.nchannels, channelnames and alpha_channel are set from it, so a change to
// one needs the others changed too.
struct Plan {
    OIIO::ImageSpec spec;
    std::vector<OutputChannel> channels;
    SampleType fileType = SampleType::kUint8;    // the depth the output file holds
    SampleType bufferType = SampleType::kUint8;  // the depth handed to the writer (half as float)
    bool decodeToLinear = false;                 // float output of bytes that are sRGB
};

// A linear search through the short list of depths a format holds.
bool contains(const std::vector<SampleType>& depths, SampleType t) {
    for (SampleType d : depths)
        if (d == t) return true;
    return false;
}

std::string depthWords(SampleType t) {
    return isFloat(t) ? (t == SampleType::kHalf ? "half-float" : "float") : std::to_string(sampleBits(t)) + "-bit";
}

// The output depth: the input's where the format holds it, else the
// nearest the format holds, with a notice for what changes.
SampleType chooseDepth(const ImageFormat& format, SampleType input, std::vector<std::string>& notices) {
    // Tried in order: the same depth, another float type for float input, the deepest integer type
    // no wider than the input, then a float type. The integer steps and the fall from float to 8
    // bits give notices; exchanging half for float does not.
    if (contains(format.depths, input)) return input;
    if (isFloat(input)) {
        for (SampleType d : format.depths)
            if (isFloat(d)) return d;
        notices.push_back(depthWords(input) + " input written as 8-bit sRGB: " + format.name +
                          " holds no float samples");
        return SampleType::kUint8;
    }
    SampleType best = SampleType::kUint8;
    bool found = false;
    // The width test excludes depths above the input's, and the last one keeps the deepest of the
    // rest. For 32-bit input and a format holding 8 and 16 bits, 16 wins in whichever order they
    // are listed.
    for (SampleType d : format.depths)
        if (!isFloat(d) && sampleBits(d) <= sampleBits(input) && (!found || sampleBits(d) > sampleBits(best))) {
            best = d;
            found = true;
        }
    if (found) {
        notices.push_back(depthWords(input) + " input written at " + std::to_string(sampleBits(best)) +
                          " bits per channel: " + format.name + " holds no deeper integer samples");
        return best;
    }
    // Reached when the format has no integer depth as narrow as the input, as with one that holds
    // floats alone. The notice matters because the stored values change meaning, from sRGB to
    // linear.
    for (SampleType d : format.depths)
        if (isFloat(d)) {
            notices.push_back(depthWords(input) + " sRGB input written as scene-linear " + depthWords(d) +
                              " (decoded from sRGB): " + format.name + " holds float samples");
            return d;
        }
    // What is left is a format whose integer depths are all wider than the input; its first is
    // taken without a notice, since widening drops nothing.
    return format.depths.front();
}

// Adds to `notices` as it decides, but touches no file and no samples. An image without an origin
// is planned as 8-bit RGB, or RGBA if it has alpha.
Plan planOutput(const ImageFormat& format, const Image& image, const WriteSettings& settings,
                std::vector<std::string>& notices) {
    const ImageOrigin* origin = image.origin.get();
    Plan plan;
    const SampleType inputType = origin ? origin->fileType : SampleType::kUint8;
    plan.fileType = chooseDepth(format, inputType, notices);
    // Half floats are produced as float, and OpenImageIO narrows them to the spec's format as it
    // writes.
    plan.bufferType = plan.fileType == SampleType::kHalf ? SampleType::kFloat : plan.fileType;
    // The Image's bytes are sRGB either way; this asks whether float output should be linear. It
    // is false just for float input already marked sRGB, whose output keeps that encoding: byte
    // 128 is then written as 128 / 255, about 0.502, not decoded.
    const bool inputSrgbBytes = !origin || !isFloat(origin->fileType) || !origin->floatIsSrgb;
    plan.decodeToLinear = isFloat(plan.fileType) && inputSrgbBytes;

    const int inputChannels = origin ? origin->channelCount() : (image.hasAlpha() ? 4 : 3);
    const int colourChannels = origin ? origin->colourChannels : 3;
    const int alpha = origin ? origin->alphaChannel() : (image.hasAlpha() ? 3 : -1);
    const auto nameOf = [&](int c, const char* fallback) {
        return origin && c < int(origin->spec.channelnames.size()) ? origin->spec.channelnames[size_t(c)]
                                                                   : std::string(fallback);
    };
    // A single colour channel is taken from red, which the reader made equal to green and blue for
    // a grey file.
    if (colourChannels == 1 && format.holdsGrey) {
        plan.channels.push_back({true, 0, nameOf(0, "Y")});
    } else {
        const char* const rgb[] = {"R", "G", "B"};
        // Grey going to a format without grey becomes three channels under the plain names,
        // because the file's own name for its one channel would not fit them.
        for (int c = 0; c < 3; ++c) plan.channels.push_back({true, c, colourChannels == 3 ? nameOf(c, rgb[c]) : rgb[c]});
    }
    int alphaIndex = -1;
    std::vector<std::string> dropped;
    // Starts past the colours, so what is met here is alpha or an extra channel. Each is either
    // planned or named in a notice.
    for (int c = colourChannels; c < inputChannels; ++c) {
        if (c == alpha) {
            if (format.holdsAlpha) {
                // The position in the output, which can differ from the one in the file: grey with
                // alpha written as RGBA moves alpha from channel 1 to channel 3.
                alphaIndex = int(plan.channels.size());
                plan.channels.push_back({false, c, nameOf(c, "A")});
            } else {
                notices.push_back(std::string("alpha not kept: ") + format.name + " holds no alpha channel");
            }
        } else if (format.holdsExtraChannels) {
            plan.channels.push_back({false, c, nameOf(c, "")});
        } else {
            dropped.push_back(nameOf(c, "?"));
        }
    }
    if (!dropped.empty()) {
        std::string names;
        for (const std::string& n : dropped) names += (names.empty() ? "" : ", ") + n;
        notices.push_back(std::to_string(dropped.size()) + " channel" + (dropped.size() > 1 ? "s" : "") +
                          " beyond colour and alpha not kept (" + names + "): " + format.name + " holds none");
    }

    OIIO::ImageSpec& spec = plan.spec;
    // Starting from the spec as read carries the metadata along; the fields that describe the
    // samples are then overwritten one by one.
    if (origin) spec = origin->spec;
    spec.width = image.width;
    spec.height = image.height;
    // With an origin the full (display) window stays as the file had it; a fresh spec has none, so
    // it is set to the image's size.
    if (!origin) {
        spec.full_width = image.width;
        spec.full_height = image.height;
    }
    spec.nchannels = int(plan.channels.size());
    spec.channelnames.clear();
    for (const OutputChannel& c : plan.channels) spec.channelnames.push_back(c.name);
    // Per-channel formats from the input would no longer match the channel list. Cleared, the one
    // format set below holds for all channels.
    spec.channelformats.clear();
    spec.alpha_channel = alphaIndex;
    // An index into the input's channels may point at another channel after the list is rebuilt,
    // so none is marked as depth.
    spec.z_channel = -1;
    spec.set_format(typeDescOf(plan.fileType));

    // Formats are compared by address, so this relies on both pointers coming from the same table
    // of formats.
    const bool sameFormat = origin && origin->format == &format;
    if (!sameFormat) {
        for (const char* prefix : kFormatPrefixes) {
            // Runs backwards so that erasing an entry moves just those already looked at.
            for (size_t i = spec.extra_attribs.size(); i-- > 0;)
                if (OIIO::Strutil::istarts_with(spec.extra_attribs[i].name().string(), prefix))
                    spec.extra_attribs.erase(spec.extra_attribs.begin() + long(i));
        }
        spec.erase_attribute("compression");
        spec.erase_attribute("Compression");
        spec.erase_attribute("CompressionQuality");
    }
    // The attribute describes the file as read; left in place after a change of depth or format,
    // it would ask the writer for the old number of bits.
    if (!sameFormat || plan.fileType != inputType) spec.erase_attribute("oiio:BitsPerSample");
    // Crossing between integer and float also changes the encoding of the values, so the old gamma
    // and colour space would mislabel them. A change within one kind leaves both tags alone.
    if (isFloat(plan.fileType) != isFloat(inputType)) {
        spec.erase_attribute("oiio:Gamma");
        spec.attribute("oiio:ColorSpace", isFloat(plan.fileType) ? "Linear" : "sRGB");
    }
    if (spec.find_attribute("ICCProfile") && !format.holdsIcc) {
        notices.push_back(std::string("ICC profile not kept: ") + format.name + " holds none");
        spec.erase_attribute("ICCProfile");
    }
    // The samples are written as they are: colours never divided by alpha.
    spec.attribute("oiio:UnassociatedAlpha", 1);
    (void)settings;
    return plan;
}

// One sample of the file read (its index k in `origin.samples`) as a value
// of `to`, scaled as OpenImageIO scales between depths.
template <typename T>
T carried(const ImageOrigin& origin, size_t k) {
    // `k` counts samples, not bytes, so it is scaled by the sample size to find the source.
    // Converting one value per call is slow, and fill uses it just when the two depths differ.
    T out{};
    const uint8_t* from = origin.samples.data() + k * bytesOf(origin.sampleType);
    OIIO::convert_pixel_values(typeDescOf(origin.sampleType), from, OIIO::BaseTypeFromC<T>::value, &out, 1);
    return out;
}

template <typename T>
void fill(const Plan& plan, const Image& image, T* out) {
    // T must be the C++ type of plan.bufferType, and `out` must have room for pixels * channels of
    // them; samplesFor sees to both. Each channel is written in its own pass, stepping over the
    // others.
    const ImageOrigin* origin = image.origin.get();
    const size_t pixels = size_t(image.width) * size_t(image.height);
    const size_t nc = plan.channels.size();
    const size_t inputChannels = origin ? size_t(origin->channelCount()) : 0;
    // False for an image with no origin and for one whose bytes went straight into the Image. In
    // both cases the one non-colour channel there can be is alpha.
    const bool haveSamples = origin && !origin->samples.empty();
    const std::array<float, 256>* linear = plan.decodeToLinear ? &linearFromSrgbByte() : nullptr;
    // A byte has 256 values, so each is converted once here and then looked up per pixel. For
    // float output, 255 becomes 1.0 on the plain scale, and the other values go through the linear
    // table if the plan asks for it.
    T fromByte[256];
    for (int b = 0; b < 256; ++b) {
        if constexpr (std::is_same_v<T, float>) fromByte[b] = linear ? (*linear)[size_t(b)] : float(b) / 255.0f;
        else if constexpr (sizeof(T) == 1) fromByte[b] = T(b);
        else if constexpr (sizeof(T) == 2) fromByte[b] = uint16FromByte(uint8_t(b));
        else fromByte[b] = uint32FromByte(uint8_t(b));
    }
    // Kept apart from the colour table because alpha must not be decoded from sRGB: byte 128 stays
    // 128 / 255 even when the colours become linear.
    T alphaFromByte[256];
    for (int b = 0; b < 256; ++b) {
        if constexpr (std::is_same_v<T, float>) alphaFromByte[b] = float(b) / 255.0f;
        else alphaFromByte[b] = fromByte[b];
    }
    for (size_t c = 0; c < nc; ++c) {
        const OutputChannel& ch = plan.channels[c];
        T* o = out + c;
        if (ch.colour) {
            // Offset once by the colour's index, so that the step of 3 below stays on that colour.
            const uint8_t* rgb = image.rgb.data() + ch.index;
            for (size_t i = 0; i < pixels; ++i) o[i * nc] = fromByte[rgb[3 * i]];
        } else if (haveSamples) {
            // With equal depths the file's samples are copied bit for bit, which is how 16-bit
            // alpha passes unchanged although the colours were filtered at 8 bits.
            if (origin->sampleType == plan.bufferType) {
                const T* s = reinterpret_cast<const T*>(origin->samples.data()) + ch.index;
                // The two strides differ when channels were dropped or grey was expanded: the
                // output steps by its own channel count, the input by the file's.
                for (size_t i = 0; i < pixels; ++i) o[i * nc] = s[i * inputChannels];
            } else {
                for (size_t i = 0; i < pixels; ++i)
                    o[i * nc] = carried<T>(*origin, i * inputChannels + size_t(ch.index));
            }
        } else {
            // 8-bit RGBA read straight into the Image: the alpha plane is the channel.
            const uint8_t* a = image.alpha.data();
            for (size_t i = 0; i < pixels; ++i) o[i * nc] = alphaFromByte[a[i]];
        }
    }
}

// The samples handed to an encoder: the Image's own RGB where the output is
// exactly that (8-bit RGB, the commonest frame), else a buffer made for it.
struct Samples {
    // Empty when `data` points into the Image, which must then outlive this struct. Moving the
    // struct keeps `data` right, as a moved vector keeps its storage; a copy would still point
    // into the original's buffer.
    std::vector<uint8_t> owned;
    const uint8_t* data = nullptr;
};

Samples samplesFor(const Plan& plan, const Image& image) {
    Samples out;
    const auto& c = plan.channels;
    // The order of the colours is checked as well as their number, since the bytes are handed over
    // without being rearranged.
    if (plan.bufferType == SampleType::kUint8 && c.size() == 3 && c[0].colour && c[0].index == 0 && c[1].colour &&
        c[1].index == 1 && c[2].colour && c[2].index == 2) {
        out.data = image.rgb.data();
        return out;
    }
    const size_t count = size_t(image.width) * size_t(image.height) * plan.channels.size();
    std::vector<uint8_t>& buffer = out.owned;
    buffer.resize(count * bytesOf(plan.bufferType));
    // Picks the type fill is built for; the default case is float, which also serves half-float
    // files because their buffer type is float.
    switch (plan.bufferType) {
        case SampleType::kUint8: fill(plan, image, buffer.data()); break;
        case SampleType::kUint16: fill(plan, image, reinterpret_cast<uint16_t*>(buffer.data())); break;
        case SampleType::kUint32: fill(plan, image, reinterpret_cast<uint32_t*>(buffer.data())); break;
        default: fill(plan, image, reinterpret_cast<float*>(buffer.data())); break;
    }
    out.data = buffer.data();
    return out;
}

// Keeps the tool's errors to one line, with a stand-by text when OpenImageIO gives no message.
std::string firstLine(std::string message) {
    const size_t newline = message.find('\n');
    if (newline != std::string::npos) message.resize(newline);
    return message.empty() ? "unknown error" : message;
}

// Returning true makes OpenImageIO abandon the write.
bool writeCallback(void*, float) { return interrupted(); }

// Writes through OpenImageIO into `proxy`. Returns false when interrupted.
bool writeWithOpenImageIo(const ImageFormat& format, const Plan& plan, const Samples& samples,
                          const std::string& name, OIIO::Filesystem::IOProxy* proxy) {
    // The proxy is borrowed: the caller owns it and must keep it alive until this returns. It has
    // to be set before open, or the writer would open `name` as a file itself.
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(format.oiioName);
    if (!out) throw fileError(name, std::string("this OpenImageIO has no ") + format.name + " writer");
    if (!out->supports("ioproxy")) throw fileError(name, std::string("the ") + format.name + " writer takes no stream");
    out->set_ioproxy(proxy);
    if (!out->open(name, plan.spec))
        throw fileError(name, std::string("cannot be written as ") + format.name + ": " + firstLine(out->geterror()));
    const bool written = out->write_image(typeDescOf(plan.bufferType), samples.data, OIIO::AutoStride,
                                          OIIO::AutoStride, OIIO::AutoStride, writeCallback, nullptr);
    // Asked before the error check, so that a cancelled write is not reported as a failure. What
    // has reached the proxy by then is incomplete, and the callers do not use it.
    if (!written && interrupted()) return false;
    // Some formats write their last data on closing, so success is not known until close has
    // returned true as well.
    const bool closed = out->close();
    if (!written || !closed) throw fileError(name, "cannot be written: " + firstLine(out->geterror()));
    return true;
}

// PNG goes through the tool's own encoder (png_encoder.h), which takes the
// metadata OpenImageIO's reader gives in the same places its writer would.
std::vector<uint8_t> pngBytes(const Plan& plan, const Image& image, const Samples& samples,
                              const WriteSettings& settings) {
    // Takes from the planned spec, not the origin's, so metadata dropped by planOutput stays
    // dropped here.
    const OIIO::ImageSpec& spec = plan.spec;
    PngPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.channels = int(plan.channels.size());
    picture.bits = sampleBits(plan.bufferType);
    picture.samples = samples.data;
    if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile")) {
        const auto* data = static_cast<const uint8_t*>(icc->data());
        picture.iccProfile.assign(data, data + icc->datasize());
    }
    const std::string space = spec.get_string_attribute("oiio:ColorSpace");
    picture.srgb = OIIO::Strutil::iequals(space, "sRGB");
    // The gamma value is passed on just when the colour space itself is named as a gamma one, so
    // sRGB and gamma are not both set.
    if (OIIO::Strutil::istarts_with(space, "Gamma")) picture.gamma = spec.get_float_attribute("oiio:Gamma", 0.0f);
    const float xRes = spec.get_float_attribute("XResolution"), yRes = spec.get_float_attribute("YResolution");
    const std::string unit = spec.get_string_attribute("ResolutionUnit");
    // PNG stores resolution in pixels per metre. At 300 per inch this gives 300 * 100 / 2.54,
    // about 11811. Without a known unit the factor is 0, and so is the resolution.
    const double perMetre = OIIO::Strutil::iequals(unit, "inch") ? 100.0 / 2.54
                            : OIIO::Strutil::iequals(unit, "cm") ? 100.0
                                                                 : 0.0;
    picture.pixelsPerMetreX = xRes * perMetre;
    picture.pixelsPerMetreY = yRes * perMetre;
    for (const OIIO::ParamValue& p : spec.extra_attribs) {
        const std::string name = p.name().string();
        // Text chunks are made from plain string attributes. Names with a colon belong to a
        // namespace of OpenImageIO's or of a format and are not text for a reader; the resolution
        // unit was used above.
        if (p.type() != OIIO::TypeString || name.find(':') != std::string::npos || name == "ResolutionUnit") continue;
        // PNG's registered keywords for what OpenImageIO names otherwise.
        const std::string keyword = name == "ImageDescription" ? "Description"
                                    : name == "Artist"         ? "Author"
                                    : name == "DocumentName"   ? "Title"
                                                               : name;
        picture.texts.push_back({keyword, p.get_string()});
    }
    PngEncoding encoding;
    encoding.level = settings.pngCompression;
    // hardware_concurrency may return 0 when the count is unknown, so at least one thread is asked
    // for.
    encoding.threads = settings.threads > 0 ? settings.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    return encodePng(picture, encoding, interrupted);
}

// The formats the tool encodes itself: PNG (for speed), PAM and PPM/PGM
// (which OpenImageIO cannot write as they must be). Empty when interrupted.
std::vector<uint8_t> ownEncoding(const ImageFormat& format, const Plan& plan, const Image& image,
                                 const Samples& samples, const WriteSettings& settings) {
    // The depth of the buffer, since that is what the encoders are given to read.
    const int channels = int(plan.channels.size()), bits = sampleBits(plan.bufferType);
    if (std::strcmp(format.oiioName, "png") == 0) return pngBytes(plan, image, samples, settings);
    if (std::strcmp(format.oiioName, "pam") == 0)
        return encodePam(image.width, image.height, channels, bits, samples.data);
    // Text stays text: a PPM read from a P3 file is written as one.
    const bool ascii = plan.spec.get_int_attribute("pnm:binary", 1) == 0;
    return encodePnm(image.width, image.height, channels, bits, samples.data, ascii);
}

// Must agree with ownEncoding, which treats any format other than png and pam as PNM: a name added
// here without a branch there would be written as PNM.
bool encodedByTheTool(const ImageFormat& format) {
    return std::strcmp(format.oiioName, "png") == 0 || std::strcmp(format.oiioName, "pam") == 0 ||
           std::strcmp(format.oiioName, "pnm") == 0;
}

}  // namespace

// Built once, on the first call, from the table of formats; the `+ 1` skips the first character of
// the extension. Callers may keep the reference, as the list is static.
const std::vector<std::string>& writableFormats() {
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> names;
        for (const ImageFormat& f : imageFormats())
            if (f.writable) names.push_back(f.extensions.front() + 1);
        return names;
    }();
    return formats;
}

bool canWriteFormat(const std::string& format) { return writableFormatNamed(format) != nullptr; }

// The extension in lower case, or an empty string if there is none. "out/Photo.TIFF" gives "tiff";
// in "a.b/photo" the last dot lies before the last slash, so it belongs to a directory and the
// result is empty.
std::string formatOfName(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF, which a signed char can hold for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Returns false when a write to a file is interrupted, and throws for other failures. An explicit
// format name overrides the path's extension, and standard output needs one since it has no
// extension.
bool writeImage(const std::string& path, const Image& image, const std::string& formatName,
                const WriteSettings& settings, std::vector<std::string>* notices) {
    const ImageFormat* named = formatName.empty() ? nullptr : writableFormatNamed(formatName);
    if (!formatName.empty() && !named)
        throw fileError(displayName(path), "unknown output format " + formatName + " (this build writes " +
                                               writableFormatList() + ")");
    if (path == kStandardStream) {
        if (!named) throw fileError("stdout", "needs a format");
        const std::vector<uint8_t> bytes = encodeImage(*named, image, "stdout", settings, notices);
        // Flushed here because a full disk or closed pipe may not show until the buffered bytes
        // are really written.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            throw fileError("stdout", std::string("cannot be written: ") + std::strerror(errno));
        return true;
    }
    const ImageFormat& format = named ? *named : outputFormatFor(path);
    // Collected apart from the caller's list and handed over after the commit, so a failed or
    // interrupted write reports no notices.
    std::vector<std::string> said;
    const Plan plan = planOutput(format, image, settings, said);
    const Samples samples = samplesFor(plan, image);
    // Opened after the plan and the samples are ready, so an error in making those comes before
    // the output is touched.
    OutputFile file(path);
    if (encodedByTheTool(format)) {
        const std::vector<uint8_t> bytes = ownEncoding(format, plan, image, samples, settings);
        // A finished encoding is never empty, so emptiness can stand for an interrupt.
        if (bytes.empty()) return false;  // interrupted
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
            throw fileError(path, std::string("cannot be written: ") + std::strerror(errno));
    } else {
        OIIO::Filesystem::IOFile proxy(file.stream(), OIIO::Filesystem::IOProxy::Write);
        if (!writeWithOpenImageIo(format, plan, samples, path, &proxy)) return false;
    }
    // Reached when all the bytes were accepted; the interrupted and failed paths leave the
    // function without committing.
    file.commit();
    if (notices) notices->insert(notices->end(), said.begin(), said.end());
    return true;
}

std::vector<uint8_t> encodeImage(const ImageFormat& format, const Image& image, const std::string& name,
                                 const WriteSettings& settings, std::vector<std::string>* notices) {
    // Checked here because a caller can pass a format from the table directly, without the lookup
    // by name that writeImage uses.
    if (!format.writable) throw fileError(name, std::string(format.name) + " is read, not written");
    std::vector<std::string> said;
    const Plan plan = planOutput(format, image, settings, said);
    const Samples samples = samplesFor(plan, image);
    std::vector<uint8_t> bytes;
    if (encodedByTheTool(format)) {
        bytes = ownEncoding(format, plan, image, samples, settings);
        // The return value is the bytes themselves, so an interrupt is thrown here, where
        // writeImage returns false for a file.
        if (bytes.empty()) throw fileError(name, "not written: interrupted");
    } else {
        OIIO::Filesystem::IOVecOutput proxy(bytes);
        if (!writeWithOpenImageIo(format, plan, samples, name, &proxy)) throw fileError(name, "not written: interrupted");
    }
    if (notices) notices->insert(notices->end(), said.begin(), said.end());
    return bytes;
}

}  // namespace qor::tool
