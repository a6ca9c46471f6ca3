// The gallery's three parts: the ten filtered frames (one batch, one job per
// effect), the contact sheet drawn from them, and the page that shows both.
#include "tools/qor-filter/gallery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "tools/qor-filter/bitmap_font.h"
#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/output_file.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

constexpr int32_t kTileWidth = 320, kTileHeight = 240;
constexpr int32_t kColumns = 5, kRows = 2;
constexpr int32_t kMargin = 16, kGap = 12;
constexpr int32_t kTextScale = 2;
constexpr int32_t kLabelHeight = (kGlyphHeight + kDescender) * kTextScale + 12;
constexpr int32_t kTitleHeight = (kGlyphHeight + kDescender) * 3 + 24;

const uint8_t kBackground[3] = {28, 30, 34};
const uint8_t kText[3] = {235, 235, 235};

void fill(Image& image, int32_t x0, int32_t y0, int32_t w, int32_t h, const uint8_t rgb[3]) {
    for (int32_t y = std::max(y0, 0); y < std::min(y0 + h, image.height); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x0 + w, image.width); ++x) std::copy_n(rgb, 3, image.at(x, y));
}

// Reduces by a whole factor with box averaging, so fine detail shows as the
// average it is rather than as aliasing.
Image reduced(const Image& image) {
    const int32_t factor = std::max({1, (image.width + kTileWidth - 1) / kTileWidth,
                                     (image.height + kTileHeight - 1) / kTileHeight});
    Image out = blankImage(std::max(1, image.width / factor), std::max(1, image.height / factor));
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int64_t sum = 0, n = 0;
                for (int32_t sy = y * factor; sy < std::min((y + 1) * factor, image.height); ++sy)
                    for (int32_t sx = x * factor; sx < std::min((x + 1) * factor, image.width); ++sx, ++n)
                        sum += image.at(sx, sy)[c];
                out.at(x, y)[c] = uint8_t(n ? (sum + n / 2) / n : 0);
            }
    return out;
}

std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string kernelText(const ModuleSession& session, int32_t effect) {
    if (effect == kMedianEffect) return "median of the column medians, by luminance";
    const double* k = effect == kMatrixEffect ? session.fields().coefficients : kEffects[effect].kernel;
    const double d = effect == kMatrixEffect ? session.fields().divisor : kEffects[effect].divisor;
    char text[64];
    std::string out = "kernel";
    for (int i = 0; i < 9; ++i) {
        std::snprintf(text, sizeof text, "%s%g", i % 3 == 0 && i ? " / " : " ", k[i]);
        out += text;
    }
    std::snprintf(text, sizeof text, ", divisor %g", d);
    return out + text;
}

std::string indexPage(const ModuleSession& session, const std::string& sourceName) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Qor Image Processor: every effect</title>\n<style>\n"
        "body { background: #1c1e22; color: #ebebeb; font-family: sans-serif; margin: 2em; }\n"
        ".grid { display: flex; flex-wrap: wrap; gap: 1.5em; }\n"
        "figure { margin: 0; } figcaption { margin-top: .4em; } figcaption small { color: #9a9a9a; }\n"
        "img { max-width: 100%; image-rendering: pixelated; }\n.grid img { width: 320px; }\n"
        "</style>\n</head>\n<body>\n<h1>Qor Image Processor: every effect</h1>\n<p>Source: " +
        htmlEscaped(sourceName) + "</p>\n<p><img src=\"contact-sheet.png\" alt=\"contact sheet of every effect\"></p>\n"
        "<div class=\"grid\">\n";
    for (int32_t e = 0; e < kEffectCount; ++e) {
        const std::string file = galleryFileName(e);
        page += "<figure><a href=\"" + file + "\"><img src=\"" + file + "\" alt=\"" + htmlEscaped(trimmedLabel(e)) +
                "\"></a><figcaption>" + std::to_string(e) + " " + htmlEscaped(trimmedLabel(e)) + "<br><small>" +
                htmlEscaped(kernelText(session, e)) + "</small></figcaption></figure>\n";
    }
    return page + "</div>\n</body>\n</html>\n";
}

}  // namespace

std::string galleryFileName(int32_t effect) {
    std::string stem;
    for (unsigned char c : trimmedLabel(effect)) {
        if (std::isalnum(c))
            stem += char(std::tolower(c));
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    return std::to_string(effect) + "-" + stem + ".png";
}

Image contactSheet(const std::vector<Image>& results, const std::string& title) {
    const int32_t cellHeight = kTileHeight + kLabelHeight;
    Image sheet = blankImage(2 * kMargin + kColumns * kTileWidth + (kColumns - 1) * kGap,
                             kTitleHeight + kMargin + kRows * cellHeight + (kRows - 1) * kGap);
    fill(sheet, 0, 0, sheet.width, sheet.height, kBackground);
    drawText(sheet, kMargin, kMargin, title, 3, kText);
    for (size_t i = 0; i < results.size() && i < size_t(kColumns * kRows); ++i) {
        const Image tile = reduced(results[i]);
        const int32_t cellX = kMargin + int32_t(i % kColumns) * (kTileWidth + kGap);
        const int32_t cellY = kTitleHeight + int32_t(i / kColumns) * (cellHeight + kGap);
        const int32_t x0 = cellX + (kTileWidth - tile.width) / 2, y0 = cellY + (kTileHeight - tile.height) / 2;
        for (int32_t y = 0; y < tile.height; ++y)
            std::copy_n(tile.at(0, y), 3 * size_t(tile.width), sheet.at(x0, y0 + y));
        const std::string label = std::to_string(i) + " " + trimmedLabel(int32_t(i));
        drawText(sheet, cellX + (kTileWidth - textWidth(label, kTextScale)) / 2, cellY + kTileHeight + 8, label,
                 kTextScale, kText);
    }
    return sheet;
}

std::vector<FrameOutcome> writeGallery(const ModuleSession& session, std::shared_ptr<const Image> source,
                                       const std::string& sourceName, const std::string& dir,
                                       const BatchSettings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw fileError(dir, "cannot make the gallery folder: " + ec.message());

    std::vector<FrameJob> jobs;
    for (int32_t e = 0; e < kEffectCount; ++e) {
        FrameJob job;
        job.source = source;
        job.output = (std::filesystem::path(dir) / galleryFileName(e)).string();
        job.effect = e;
        job.keepResult = true;
        jobs.push_back(std::move(job));
    }
    std::vector<FrameOutcome> outcomes = runBatch(session, jobs, settings);
    if (!std::all_of(outcomes.begin(), outcomes.end(), [](const FrameOutcome& o) { return o.ok; })) return outcomes;

    std::vector<Image> results;
    for (FrameOutcome& o : outcomes) results.push_back(std::move(o.result));
    const std::string sheetPath = (std::filesystem::path(dir) / "contact-sheet.png").string();
    if (!writeImage(sheetPath, contactSheet(results, "Qor Image Processor: " + sourceName)) || interrupted())
        throw fileError(sheetPath, "not written: interrupted");
    const std::string page = indexPage(session, sourceName);
    writeWholeFile((std::filesystem::path(dir) / "index.html").string(), page.data(), page.size());
    return outcomes;
}

}  // namespace qor::tool
