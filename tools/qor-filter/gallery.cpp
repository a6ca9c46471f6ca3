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

// Filters one source image with every effect, then lays the results out as a labelled contact
// sheet and an HTML page. The batch writes the effect files and also hands back their pixels, from
// which the sheet is drawn without reading anything again. The page comes last, once the pictures
// it refers to are written. File names and cell positions each come from one function, which keeps
// links and layout consistent.
constexpr int32_t kTileWidth = kSheetTileWidth, kTileHeight = kSheetTileHeight;
constexpr int32_t kColumns = 4;
constexpr int32_t kMargin = 16, kGap = 12;
constexpr int32_t kTextScale = 2;
constexpr int32_t kLineHeight = kGlyphHeight + kDescender;
constexpr int32_t kMaxNotes = 2;
// Works out to 18 + 8 + 22 + 8 = 56. The label starts 8 below the tile and the notes 24 below
// that, so two notes of 11 end at 54, inside the cell.
constexpr int32_t kLabelHeight = kLineHeight * kTextScale + 8 + kMaxNotes * (kLineHeight + 2) + 8;
constexpr int32_t kCellHeight = kTileHeight + kLabelHeight;
// 51 pixels: the title starts at 16 and takes 27 at scale 3, leaving 8 above the first row.
constexpr int32_t kTitleHeight = (kGlyphHeight + kDescender) * 3 + 24;

const uint8_t kBackground[3] = {28, 30, 34};
const uint8_t kText[3] = {235, 235, 235};
const uint8_t kNote[3] = {160, 160, 160};

// The rectangle is clipped to the image on all four sides, so it may start at negative coordinates
// or run past the edges.
void fill(Image& image, int32_t x0, int32_t y0, int32_t w, int32_t h, const uint8_t rgb[3]) {
    for (int32_t y = std::max(y0, 0); y < std::min(y0 + h, image.height); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x0 + w, image.width); ++x) std::copy_n(rgb, 3, image.at(x, y));
}

// Reduces by a whole factor with box averaging, so fine detail shows as the
// average it is rather than as aliasing.
Image reduced(const Image& image) {
    // Both divisions round up and the larger one wins, so the result fits the tile in both
    // directions. An image one pixel wider than the tile already gets factor 2; one that fits gets
    // 1 and is never enlarged.
    const int32_t factor = std::max({1, (image.width + kTileWidth - 1) / kTileWidth,
                                     (image.height + kTileHeight - 1) / kTileHeight});
    // A very long, thin image can be smaller than the factor on its short side; it still gets one
    // row or column, and the block limits below keep the averaging inside the source.
    Image out = blankImage(std::max(1, image.width / factor), std::max(1, image.height / factor));
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int64_t sum = 0, n = 0;
                for (int32_t sy = y * factor; sy < std::min((y + 1) * factor, image.height); ++sy)
                    for (int32_t sx = x * factor; sx < std::min((x + 1) * factor, image.width); ++sx, ++n)
                        sum += image.at(sx, sy)[c];
                // Adding half the count rounds to nearest: a sum of 5 over 2 samples gives 3.
                out.at(x, y)[c] = uint8_t(n ? (sum + n / 2) / n : 0);
            }
    return out;
}

// Double quotes are replaced too, because labels also go into quoted alt attributes.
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

// The comparison also accepts -0.0 as zero.
bool nineZeros(const ModuleSession& session) {
    const double* k = session.fields().coefficients;
    return std::all_of(k, k + 9, [](double w) { return w == 0.0; });
}

// A slash separates the kernel's rows: Soften reads "0 1 0 / 1 1 1 / 0 1 0".
std::string weightsText(const double* k) {
    char text[64];
    std::string out;
    for (int i = 0; i < 9; ++i) {
        std::snprintf(text, sizeof text, "%s%g", i == 0 ? "" : i % 3 == 0 ? " / " : " ", k[i]);
        out += text;
    }
    return out;
}

std::string divisorText(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "divisor %g", d);
    return text;
}

// The matrix row of the table holds no kernel, so its weights and divisor come from the session's
// settings instead. Soften ends as "kernel 0 1 0 / 1 1 1 / 0 1 0, divisor 5".
std::string kernelText(const ModuleSession& session, int32_t effect) {
    if (effect == kMedianEffect) return "median of the column medians, by luminance";
    const double* k = effect == kMatrixEffect ? session.fields().coefficients : kEffects[effect].kernel;
    const double d = effect == kMatrixEffect ? session.fields().divisor : kEffects[effect].divisor;
    std::string out = "kernel " + weightsText(k) + ", " + divisorText(d);
    if (effect == kMatrixEffect && nineZeros(session)) out += ": nine zeros, black";
    return out;
}

// What tile 0 says under its name: the user's kernel is whatever the
// settings hold, so the sheet shows which it was.
std::vector<std::string> matrixNotes(const ModuleSession& session) {
    // Two lines, as many as the sheet draws under a tile.
    const filter::FilterInstance& f = session.fields();
    return {weightsText(f.coefficients), divisorText(f.divisor) + (nineZeros(session) ? ", nine zeros: black" : "")};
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
        "<div class=\"grid\">\n"
        "<figure><a href=\"original.png\"><img src=\"original.png\" alt=\"original\"></a><figcaption>original"
        "</figcaption></figure>\n";
    for (int32_t e = 0; e < kEffectCount; ++e) {
        // The same function names the files being written, so the links match. They are relative,
        // so the folder can be moved as a whole.
        const std::string file = galleryFileName(e);
        page += "<figure><a href=\"" + file + "\"><img src=\"" + file + "\" alt=\"" + htmlEscaped(trimmedLabel(e)) +
                "\"></a><figcaption>" + std::to_string(e) + " " + htmlEscaped(trimmedLabel(e)) + "<br><small>" +
                htmlEscaped(kernelText(session, e)) + "</small></figcaption></figure>\n";
    }
    return page + "</div>\n</body>\n</html>\n";
}

}  // namespace

// Each run of other characters becomes one hyphen, with none at either end: "(Use Matrix)" gives
// "0-use-matrix.png" and " Hor.Edges " gives "4-hor-edges.png".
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

// Cells fill row by row: index 5 lands in column 1 of row 1, both counted from 0.
std::pair<int32_t, int32_t> sheetCellCorner(size_t i) {
    return {kMargin + int32_t(i % kColumns) * (kTileWidth + kGap),
            kTitleHeight + int32_t(i / kColumns) * (kCellHeight + kGap)};
}

Image contactSheet(const std::vector<SheetTile>& tiles, const std::string& title) {
    // Rounds up, so the original and ten effects, 11 tiles, take 3 rows. With no tiles the gap
    // count below is held at 0 instead of going negative.
    const int32_t rows = int32_t((tiles.size() + kColumns - 1) / kColumns);
    Image sheet = blankImage(2 * kMargin + kColumns * kTileWidth + (kColumns - 1) * kGap,
                             kTitleHeight + kMargin + rows * kCellHeight + std::max(rows - 1, 0) * kGap);
    fill(sheet, 0, 0, sheet.width, sheet.height, kBackground);
    drawText(sheet, kMargin, kMargin, title, 3, kText);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Image picture = reduced(tiles[i].image);
        const auto [cellX, cellY] = sheetCellCorner(i);
        // The reduced picture never exceeds the tile, so these offsets are not negative and the
        // row copies below, which do no clipping, stay inside the cell.
        const int32_t x0 = cellX + (kTileWidth - picture.width) / 2, y0 = cellY + (kTileHeight - picture.height) / 2;
        for (int32_t y = 0; y < picture.height; ++y)
            std::copy_n(picture.at(0, y), 3 * size_t(picture.width), sheet.at(x0, y0 + y));
        const std::string& label = tiles[i].label;
        int32_t y = cellY + kTileHeight + 8;
        drawText(sheet, cellX + (kTileWidth - textWidth(label, kTextScale)) / 2, y, label, kTextScale, kText);
        y += kLineHeight * kTextScale + 6;
        // Notes beyond the second are dropped. One wider than the tile starts at the cell's left
        // edge instead of being centred.
        for (size_t n = 0; n < tiles[i].notes.size() && n < size_t(kMaxNotes); ++n, y += kLineHeight + 2)
            drawText(sheet, cellX + std::max(0, (kTileWidth - textWidth(tiles[i].notes[n], 1)) / 2), y,
                     tiles[i].notes[n], 1, kNote);
    }
    return sheet;
}

std::vector<FrameOutcome> writeGallery(const ModuleSession& session, std::shared_ptr<const Image> source,
                                       const std::string& sourceName, const std::string& dir,
                                       const BatchSettings& settings) {
    std::error_code ec;
    // A folder that already exists is not an error, so a gallery can be written into it again.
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
    // If a frame failed, the outcomes go back at once and neither the original, the sheet nor the
    // page is written; the caller learns the reasons from them.
    if (!std::all_of(outcomes.begin(), outcomes.end(), [](const FrameOutcome& o) { return o.ok; })) return outcomes;

    const std::string originalPath = (std::filesystem::path(dir) / "original.png").string();
    if (!writeImage(originalPath, *source) || interrupted()) throw fileError(originalPath, "not written: interrupted");
    // The original takes cell 0, so effect e sits in cell e + 1.
    std::vector<SheetTile> tiles{{*source, "original", {}}};
    // The pictures are moved into the tiles to spare a copy, so callers should not expect them in
    // the returned outcomes.
    for (int32_t e = 0; e < kEffectCount; ++e)
        tiles.push_back({std::move(outcomes[size_t(e)].result), std::to_string(e) + " " + trimmedLabel(e),
                         e == kMatrixEffect ? matrixNotes(session) : std::vector<std::string>{}});
    const std::string sheetPath = (std::filesystem::path(dir) / "contact-sheet.png").string();
    if (!writeImage(sheetPath, contactSheet(tiles, "Qor Image Processor: " + sourceName)) || interrupted())
        throw fileError(sheetPath, "not written: interrupted");
    const std::string page = indexPage(session, sourceName);
    writeWholeFile((std::filesystem::path(dir) / "index.html").string(), page.data(), page.size());
    return outcomes;
}

}  // namespace qor::tool
