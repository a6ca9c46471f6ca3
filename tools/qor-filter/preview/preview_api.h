// What the preview page may ask of the module, apart from HTTP: each call
// takes a request's body and gives the reply's status, type, headers and
// body (preview_server.h lists the calls and their forms).
//
// The settings in force live in the session's instance. Every other
// instance is a copy of it made by the module, into which the page's values
// are put through the module's own panel and accepted: so the preview shows
// exactly what accepting would store.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qor-filter/module_session.h"
#include "tools/qor-filter/preview/module_panel.h"
#include "tools/qor-filter/preview/picture_store.h"

namespace qor::tool {

struct ApiReply {
    int status = 200;
    std::string mediaType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The strip's tiles are at most this size, keeping the picture's shape.
inline constexpr int32_t kTileWidth = 160;
inline constexpr int32_t kTileHeight = 120;

class PreviewApi {
public:
    // `threads`: how many threads filter one preview.
    PreviewApi(ModuleSession& session, PictureStore& pictures, int threads);

    ApiReply state() const;
    ApiReply picturePixels(int id) const;
    ApiReply preview(const std::string& body) const;
    ApiReply strip(const std::string& body);
    ApiReply check(const std::string& body) const;
    ApiReply accept(const std::string& body);
    ApiReply cancel(const std::string& body);
    ApiReply save(const std::string& body);
    ApiReply load(const std::string& body);
    ApiReply upload(const std::string& body, const std::string& fileName);

private:
    // The settings the module stores for `values` on acceptance, in a copy
    // of the settings in force.
    standin::FilterInstanceHandle settingsFor(const nlohmann::json& values) const;
    // Opens the panel on the settings in force with `values` and accepts or
    // drops it; returns the panel as it then opens.
    ApiReply answer(const std::string& body, bool accept);
    nlohmann::json panelInForce() const;
    const Image& tileOf(const Picture& picture);

    ModuleSession& session_;
    PictureStore& pictures_;
    ModulePanel panel_;
    int threads_;
    // Guards the settings in force: the page's calls come on many threads.
    mutable std::mutex settingsLock_;
    std::mutex tilesLock_;
    std::map<int, Image> tiles_;  // each picture made small, by id
};

// The reply for a request the page got wrong.
ApiReply badRequest(const std::string& why);

// The RGBA bytes of `image`, row by row, with alpha 255 (the page shows
// the colours; the module never sees alpha): what a canvas takes as it is.
// Large images are converted on up to `threads` threads.
std::string rgbaBytes(const Image& image, int threads = 1);

// `image` made to fit in width x height, keeping its shape, each pixel the
// mean of the pixels it covers; never made larger.
Image shrunkToFit(const Image& image, int32_t width, int32_t height);

}  // namespace qor::tool
