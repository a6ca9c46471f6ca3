// The file: signature, IHDR, the colour chunks, pHYs, text, then one IDAT
// per band (a band's compressed bytes never exceed 2^31 for any frame the
// pixel limit lets through, as the bands are at most 64 MiB of rows) and IEND.
//
// Row filter: "sub" (each byte minus the byte one pixel to its left). It
// needs no other row, costs one subtraction a byte, and on rendered frames
// compresses within a few per cent of libpng's adaptive choice.
#include "tools/qor-filter/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

constexpr uint8_t kFilterSub = 1;
constexpr size_t kDictionary = 32 * 1024;
// Bands of about this many filtered bytes: enough for deflate to find its
// matches, and enough bands to keep every thread busy.
constexpr size_t kBandBytes = size_t(2) << 20;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    chunk(out, type, data.data(), data.size());
}

std::vector<uint8_t> zlibCompressed(const uint8_t* data, size_t size) {
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, data, uLong(size), 9) != Z_OK) throw ToolError("zlib failed");
    out.resize(bound);
    return out;
}

bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80 && c != 0; });
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void metadataChunks(std::vector<uint8_t>& out, const PngPicture& p) {
    if (!p.iccProfile.empty()) {
        std::vector<uint8_t> body = bytesOf("ICC Profile");
        body.push_back(0);
        body.push_back(0);  // compression method: deflate
        const std::vector<uint8_t> z = zlibCompressed(p.iccProfile.data(), p.iccProfile.size());
        body.insert(body.end(), z.begin(), z.end());
        chunk(out, "iCCP", body);
    } else if (p.srgb) {
        const uint8_t intent = 0;  // perceptual
        chunk(out, "sRGB", &intent, 1);
    } else if (p.gamma > 0) {
        std::vector<uint8_t> body;
        put32(body, uint32_t(100000.0 / p.gamma + 0.5));
        chunk(out, "gAMA", body);
    }
    if (p.pixelsPerMetreX > 0 && p.pixelsPerMetreY > 0) {
        std::vector<uint8_t> body;
        put32(body, uint32_t(p.pixelsPerMetreX + 0.5));
        put32(body, uint32_t(p.pixelsPerMetreY + 0.5));
        body.push_back(1);  // unit: metre
        chunk(out, "pHYs", body);
    }
    for (const PngText& t : p.texts) {
        if (t.keyword.empty() || t.keyword.size() > 79 || !isAscii(t.keyword)) continue;
        std::vector<uint8_t> body = bytesOf(t.keyword);
        body.push_back(0);
        if (isAscii(t.text)) {
            body.insert(body.end(), t.text.begin(), t.text.end());
            chunk(out, "tEXt", body);
        } else {
            const uint8_t rest[4] = {0, 0, 0, 0};  // uncompressed, no language, no translated keyword
            body.insert(body.end(), rest, rest + 4);
            body.insert(body.end(), t.text.begin(), t.text.end());
            chunk(out, "iTXt", body);
        }
    }
}

// One band: rows [first, last) filtered and deflated, as an IDAT chunk.
struct Band {
    int first = 0, last = 0;
    std::vector<uint8_t> filtered;  // freed once deflated
    std::vector<uint8_t> tail;      // the last 32 KiB of `filtered`: the next band's dictionary
    size_t filteredSize = 0;
    std::vector<uint8_t> idat;  // the whole chunk: length, type, data, CRC
    uLong adler = 1;
    bool failed = false;
};

void filterRows(const PngPicture& p, Band& band) {
    const size_t bpp = size_t(p.channels) * size_t(p.bits / 8);
    const size_t stride = size_t(p.width) * bpp;
    band.filtered.resize(size_t(band.last - band.first) * (stride + 1));
    uint8_t* out = band.filtered.data();
    for (int y = band.first; y < band.last; ++y) {
        const uint8_t* row = p.samples + size_t(y) * stride;
        *out++ = kFilterSub;
        if (p.bits == 8) {
            std::memcpy(out, row, bpp);
            for (size_t x = bpp; x < stride; ++x) out[x] = uint8_t(row[x] - row[x - bpp]);
        } else {
            // PNG stores 16-bit samples big-endian; the filter works on the file's bytes.
            const auto* s = reinterpret_cast<const uint16_t*>(row);
            const size_t n = stride / 2;
            for (size_t i = 0; i < n; ++i) {
                out[2 * i] = uint8_t(s[i] >> 8);
                out[2 * i + 1] = uint8_t(s[i]);
            }
            for (size_t x = stride; x-- > bpp;) out[x] = uint8_t(out[x] - out[x - bpp]);
        }
        out += stride;
    }
    band.filteredSize = band.filtered.size();
    const size_t n = std::min(kDictionary, band.filtered.size());
    band.tail.assign(band.filtered.end() - long(n), band.filtered.end());
}

void deflateBand(const PngEncoding& e, Band& band, const Band* previous, bool last) {
    z_stream z{};
    if (deflateInit2(&z, e.level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    if (previous && e.level > 0) deflateSetDictionary(&z, previous->tail.data(), uInt(previous->tail.size()));
    band.adler = adler32(1, band.filtered.data(), uInt(band.filtered.size()));
    const size_t bound = deflateBound(&z, uLong(band.filtered.size())) + 16;
    band.idat.resize(8 + bound + 4);
    z.next_in = band.filtered.data();
    z.avail_in = uInt(band.filtered.size());
    z.next_out = band.idat.data() + 8;
    z.avail_out = uInt(bound);
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const size_t size = bound - z.avail_out;
    deflateEnd(&z);
    if (status != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) {
        band.failed = true;
        return;
    }
    band.idat.resize(8 + size + 4);
    std::vector<uint8_t>().swap(band.filtered);
    uint8_t* head = band.idat.data();
    head[0] = uint8_t(size >> 24);
    head[1] = uint8_t(size >> 16);
    head[2] = uint8_t(size >> 8);
    head[3] = uint8_t(size);
    std::memcpy(head + 4, "IDAT", 4);
    const uint32_t crc = uint32_t(crc32(0, head + 4, uInt(4 + size)));
    uint8_t* tail = head + 8 + size;
    tail[0] = uint8_t(crc >> 24);
    tail[1] = uint8_t(crc >> 16);
    tail[2] = uint8_t(crc >> 8);
    tail[3] = uint8_t(crc);
}

}  // namespace

std::vector<uint8_t> encodePng(const PngPicture& p, const PngEncoding& e, bool (*stop)()) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(p.width));
    put32(ihdr, uint32_t(p.height));
    static const uint8_t kColourType[] = {0, 4, 2, 6};
    const uint8_t rest[5] = {uint8_t(p.bits), kColourType[p.channels - 1], 0, 0, 0};
    ihdr.insert(ihdr.end(), rest, rest + 5);
    chunk(out, "IHDR", ihdr);
    metadataChunks(out, p);

    const size_t rowBytes = size_t(p.width) * size_t(p.channels) * size_t(p.bits / 8) + 1;
    const int rowsPerBand = int(std::clamp<size_t>(kBandBytes / rowBytes, 1, size_t(p.height)));
    std::vector<Band> bands(size_t((p.height + rowsPerBand - 1) / rowsPerBand));
    for (size_t b = 0; b < bands.size(); ++b) {
        bands[b].first = int(b) * rowsPerBand;
        bands[b].last = std::min(p.height, bands[b].first + rowsPerBand);
    }
    // Filtering first, all bands, so that every band's dictionary (the end of
    // the band before it) is ready when its deflate starts.
    const size_t threads = std::clamp<size_t>(size_t(std::max(e.threads, 1)), 1, bands.size());
    const auto forEachBand = [&](auto work) {
        std::vector<std::thread> pool;
        std::atomic<size_t> next{0};
        const auto run = [&] {
            for (size_t b; (b = next++) < bands.size();)
                if (!stop || !stop()) work(b);
        };
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
        run();
        for (std::thread& t : pool) t.join();
    };
    forEachBand([&](size_t b) { filterRows(p, bands[b]); });
    if (stop && stop()) return {};
    forEachBand([&](size_t b) { deflateBand(e, bands[b], b ? &bands[b - 1] : nullptr, b + 1 == bands.size()); });
    if (stop && stop()) return {};

    size_t total = out.size() + 3 * 12 + 2 + 4;
    for (const Band& band : bands) total += band.idat.size();
    out.reserve(total);
    const uint8_t zlibHeader[2] = {0x78, 0x01};
    chunk(out, "IDAT", zlibHeader, 2);
    uLong adler = 1;
    for (const Band& band : bands) {
        if (band.failed) throw ToolError("zlib failed");
        out.insert(out.end(), band.idat.begin(), band.idat.end());
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredSize));
    }
    std::vector<uint8_t> trailer;
    put32(trailer, uint32_t(adler));
    chunk(out, "IDAT", trailer);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace qor::tool
