/*
 * Turns the preview page's requests into replies. The preview, strip and check calls put the
 * page's values into a private copy of the settings in force and run the module on that copy,
 * while accept, cancel, save and load work on the session's own settings. settingsLock_ guards
 * those settings and tilesLock_ the cached tiles; no method holds both. Malformed requests mostly
 * leave as exceptions, which the HTTP server turns into a status. The session and the picture
 * store are held by reference and must outlive the object.
 */
#include "tools/qor-filter/preview/preview_api.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "standin/panel_json.h"
#include "tools/qor-filter/kernel_check.h"
#include "tools/qor-filter/lean_frame.h"
#include "tools/qor-filter/preview/banded_filter.h"

namespace qor::tool {

namespace {

using nlohmann::json;

ApiReply jsonReply(const json& body) {
    ApiReply reply;
    reply.body = body.dump();
    return reply;
}

ApiReply notFound(const std::string& why) {
    ApiReply reply = badRequest(why);
    reply.status = 404;
    return reply;
}

// The `false` makes nlohmann return a discarded value for bad JSON instead of throwing, so broken
// text and valid non-objects such as [1] meet in one check.
json parsedBody(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw PanelValuesError("the request is not a JSON object");
    return parsed;
}

// The result refers into `request`, which must outlive it.
const json& valuesOf(const json& request) {
    const auto it = request.find("values");
    if (it == request.end()) throw PanelValuesError("the request names no \"values\"");
    return *it;
}

json pictureJson(const Picture& p) {
    return {{"id", p.id}, {"name", p.name}, {"width", p.image->width}, {"height", p.image->height}};
}

std::string milliseconds(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(d).count());
    return text;
}

}  // namespace

ApiReply badRequest(const std::string& why) {
    // nlohmann reads a brace list of pairs that start with a string as an object, so this becomes
    // {"error": why}.
    ApiReply reply = jsonReply({{"error", why}});
    reply.status = 400;
    return reply;
}

std::string rgbaBytes(const Image& image, int threads) {
    const size_t pixels = size_t(image.pixelCount());
    std::string out(4 * pixels, '\0');
    auto convert = [&](size_t first, size_t last) {
        auto* to = reinterpret_cast<uint8_t*>(out.data()) + 4 * first;
        const uint8_t* from = image.rgb.data() + 3 * first;
        for (size_t i = first; i < last; ++i, to += 4, from += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    };
    // A 1920x1080 preview is 8 MB to write: worth a few threads.
    const size_t parts = std::clamp<size_t>(pixels >> 18, 1, size_t(std::max(1, threads)));
    // Part k ends where part k + 1 begins, so the threads write to separate stretches of `out` and
    // need no lock. 1920x1080 is 2073600 pixels, and shifted right by 18 that is 7: with 8 threads
    // allowed there are 7 parts, with 4 there are 4.
    std::vector<std::thread> workers;
    for (size_t k = 1; k < parts; ++k) workers.emplace_back(convert, pixels * k / parts, pixels * (k + 1) / parts);
    // The calling thread converts the first part itself. The others must be joined before `out` is
    // returned, since they write into it.
    convert(0, pixels / parts);
    for (std::thread& w : workers) w.join();
    return out;
}

Image shrunkToFit(const Image& image, int32_t width, int32_t height) {
    if (image.width <= width && image.height <= height) {
        Image copy = blankImage(image.width, image.height);
        copy.rgb = image.rgb;
        return copy;
    }
    // The larger of the two shrinks, so the whole picture fits.
    const double scale = std::max(double(image.width) / width, double(image.height) / height);
    // 1920x1080 into 160x120 gives the scales 12 and 9; 12 is used and the result is 160x90. The
    // lower bound of 1 keeps a thin picture such as 4000x10 from losing its only row.
    const int32_t w = std::max<int32_t>(1, int32_t(image.width / scale));
    const int32_t h = std::max<int32_t>(1, int32_t(image.height / scale));
    Image out = blankImage(w, h);
    for (int32_t y = 0; y < h; ++y) {
        // Output row y is the mean of source rows y0 up to, not including, y1, and the next row
        // starts at y1: 5 rows into 2 gives rows 0-1 and 2-4. The product is taken in 64 bits
        // because it can pass the 32-bit range. At least one row is kept, so n is not zero.
        const int32_t y0 = int32_t(int64_t(y) * image.height / h);
        const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * image.height / h));
        for (int32_t x = 0; x < w; ++x) {
            const int32_t x0 = int32_t(int64_t(x) * image.width / w);
            const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * image.width / w));
            uint64_t sum[3] = {0, 0, 0};
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += image.at(sx, sy)[c];
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives 9 / 4 = 2,
            // not 1.
            for (int c = 0; c < 3; ++c) out.at(x, y)[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

PreviewApi::PreviewApi(ModuleSession& session, PictureStore& pictures, int threads)
    : session_(session), pictures_(pictures), panel_(session.module()), threads_(threads) {}

// Only the copying needs the lock, and the lambda ends its scope there; the panel then works on an
// instance that belongs to this call alone.
standin::FilterInstanceHandle PreviewApi::settingsFor(const json& values) const {
    standin::FilterInstanceHandle copy = [&] {
        std::lock_guard<std::mutex> hold(settingsLock_);
        return session_.copyOfSettings();
    }();
    panel_.answer(copy, values, true);
    return copy;
}

// Takes settingsLock_, which is not recursive, so code that already holds it (answer, load) calls
// panel_.describe directly.
json PreviewApi::panelInForce() const {
    std::lock_guard<std::mutex> hold(settingsLock_);
    return panel_.describe(session_.settings());
}

ApiReply PreviewApi::state() const {
    json pictures = json::array();
    for (const Picture& p : pictures_.list()) pictures.push_back(pictureJson(p));
    return jsonReply({{"panel", panelInForce()},
                      {"pictures", std::move(pictures)},
                      {"limits", {{"maxPixels", pictures_.maxPixels()}, {"maxUploadBytes", pictures_.maxUploadBytes()}}}});
}

ApiReply PreviewApi::picturePixels(int id) const {
    // This Picture shares ownership of the image, so the pixels stay valid even if a new upload
    // pushes the picture out of the store meanwhile.
    const std::optional<Picture> p = pictures_.find(id);
    if (!p) return notFound("no picture " + std::to_string(id));
    ApiReply reply;
    reply.mediaType = "application/octet-stream";
    reply.body = rgbaBytes(*p->image, threads_);
    reply.headers = {{"X-Width", std::to_string(p->image->width)}, {"X-Height", std::to_string(p->image->height)}};
    return reply;
}

ApiReply PreviewApi::preview(const std::string& body) const {
    const auto start = std::chrono::steady_clock::now();
    const json request = parsedBody(body);
    // Without "picture" the number is 0, which the store never gives out as it counts from 1, so
    // the reply is 404. A value of the wrong type, such as a string, throws.
    const std::optional<Picture> p = pictures_.find(request.value("picture", 0));
    if (!p) return notFound("no such picture");
    const standin::FilterInstanceHandle settings = settingsFor(valuesOf(request));
    const Image filtered = filterInBands(session_, settings, *p->image, threads_);
    // Taken before the conversion to RGBA, so X-Filter-Ms covers parsing, settings and filtering
    // but not that conversion.
    const auto filteredAt = std::chrono::steady_clock::now();
    ApiReply reply;
    reply.mediaType = "application/octet-stream";
    reply.body = rgbaBytes(filtered, threads_);
    reply.headers = {{"X-Width", std::to_string(filtered.width)},
                     {"X-Height", std::to_string(filtered.height)},
                     {"X-Filter-Ms", milliseconds(filteredAt - start)}};
    return reply;
}

// The first call for a picture shrinks it under the lock; later calls reuse the result. The
// reference stays valid after the lock is released because std::map does not move its elements and
// nothing here erases one. The store never reuses an id, so a tile cannot come to stand for
// another picture.
const Image& PreviewApi::tileOf(const Picture& picture) {
    std::lock_guard<std::mutex> hold(tilesLock_);
    auto it = tiles_.find(picture.id);
    if (it == tiles_.end()) it = tiles_.emplace(picture.id, shrunkToFit(*picture.image, kTileWidth, kTileHeight)).first;
    return it->second;
}

ApiReply PreviewApi::strip(const std::string& body) {
    const json request = parsedBody(body);
    const std::optional<Picture> p = pictures_.find(request.value("picture", 0));
    if (!p) return notFound("no such picture");
    // A copy, because the loop below overwrites the popup's value for each tile.
    json values = valuesOf(request);
    // The tiles are the items of the panel's popup, as the module built it.
    const json panel = panelInForce();
    // The first integer control with items counts as the popup. If there is none, `items` stays 0
    // and a single tile is made from the values as they came.
    size_t popup = 0;
    size_t items = 0;
    for (size_t i = 0; i < panel["controls"].size(); ++i) {
        const json& c = panel["controls"][i];
        if (c["kind"] == "integer" && c.contains("items") && !c["items"].empty()) {
            popup = i;
            items = c["items"].size();
            break;
        }
    }
    // Must come before values[popup] is written: on an array that is too short, nlohmann would
    // fill the gap with nulls. A popup at index 2 needs at least 3 values.
    if (!values.is_array() || (items && values.size() <= popup))
        throw PanelValuesError(std::to_string(values.is_array() ? values.size() : 0) + " values for " +
                               std::to_string(panel["controls"].size()) + " controls");
    const Image& tile = tileOf(*p);
    ApiReply reply;
    reply.mediaType = "application/octet-stream";
    const size_t count = std::max<size_t>(items, 1);
    for (size_t i = 0; i < count; ++i) {
        if (items) values[popup] = int32_t(i);
        const standin::FilterInstanceHandle settings = settingsFor(values);
        // The filter overwrites its input, so each round starts from a fresh copy of the cached
        // tile.
        Image filtered = blankImage(tile.width, tile.height);
        filtered.rgb = tile.rgb;
        filterInPlace(session_.handlers(), settings.get(), filtered, nullptr);
        // Tiles follow each other with nothing between them: at 160x90 each takes 57600 bytes, so
        // tile 2, counted from 0, starts at byte 115200.
        reply.body += rgbaBytes(filtered);
    }
    reply.headers = {{"X-Tile-Width", std::to_string(tile.width)},
                     {"X-Tile-Height", std::to_string(tile.height)},
                     {"X-Tile-Count", std::to_string(count)}};
    return reply;
}

ApiReply PreviewApi::check(const std::string& body) const {
    const json request = parsedBody(body);
    // The picture is optional here: without one the report gets a null image and an empty name.
    const std::optional<Picture> p = pictures_.find(request.value("picture", 0));
    const standin::FilterInstanceHandle settings = settingsFor(valuesOf(request));
    // `settings` owns the instance that `fields` refers to, so it has to live until the report is
    // made.
    const auto& fields = *static_cast<const filter::FilterInstance*>(settings.get());
    return jsonReply({{"report", checkReport(fields, p ? p->image.get() : nullptr, p ? p->name : "", threads_)}});
}

// The body is parsed before the lock is taken, so malformed JSON never touches the settings. The
// panel is described under the same lock, so the reply shows the outcome of this call and not of a
// later one.
ApiReply PreviewApi::answer(const std::string& body, bool accept) {
    const json request = parsedBody(body);
    std::lock_guard<std::mutex> hold(settingsLock_);
    panel_.answer(session_.settings(), valuesOf(request), accept);
    return jsonReply({{"panel", panel_.describe(session_.settings())}});
}

ApiReply PreviewApi::accept(const std::string& body) { return answer(body, true); }

ApiReply PreviewApi::cancel(const std::string& body) { return answer(body, false); }

ApiReply PreviewApi::save(const std::string& body) {
    const json request = parsedBody(body);
    std::lock_guard<std::mutex> hold(settingsLock_);
    // The record is made from the settings in force, so saving also accepts the page's values. One
    // lock covers both steps, so no other call can change the settings between them.
    panel_.answer(session_.settings(), valuesOf(request), true);
    const standin::SettingsBytes record = session_.saveRecord();
    ApiReply reply;
    reply.mediaType = "application/octet-stream";
    reply.body.assign(reinterpret_cast<const char*>(record.data()), record.size());
    reply.headers = {{"Content-Disposition", "attachment; filename=\"settings.qor\""}};
    return reply;
}

ApiReply PreviewApi::load(const std::string& body) {
    if (body.size() != standin::SettingsBytes().size())
        return badRequest("a settings record is exactly 128 bytes; this file has " + std::to_string(body.size()));
    std::lock_guard<std::mutex> hold(settingsLock_);
    // Passes a view into `body` rather than a copy; the size check above has to come first.
    session_.loadRecord({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    return jsonReply({{"panel", panel_.describe(session_.settings())}});
}

// A refusal by the store is answered here with 400 and its reason, which names the upload as the
// page knows it.
ApiReply PreviewApi::upload(const std::string& body, const std::string& fileName) {
    try {
        return jsonReply({{"picture", pictureJson(pictures_.addUpload(body, fileName))}});
    } catch (const ToolError& e) {
        return badRequest(e.what());
    }
}

}  // namespace qor::tool
