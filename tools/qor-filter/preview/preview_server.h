// `qor-filter preview`: the module's own options panel as a local web page,
// with the picture filtered through the module's `process` at every edit.
//
// The server holds the settings in force (one instance of the module, as a
// host holds one per filter) and the pictures. What the page asks, each in
// JSON unless said otherwise, and every request behind the AccessGuard:
//
//   GET  /                      the page (with ?token=...: sets the cookie)
//   GET  /api/state             {"panel": the panel on the settings in force,
//                                "pictures": [{"id","name","width","height"}],
//                                "limits": {"maxPixels","maxUploadBytes"}}
//   GET  /api/pictures/ID       the picture's pixels: RGBA bytes, row by row
//                               (X-Width, X-Height)
//   POST /api/preview           {"picture", "values"} -> the picture filtered
//                               with the settings the module stores for those
//                               values on acceptance: RGBA bytes (X-Width,
//                               X-Height, X-Filter-Ms)
//   POST /api/strip             {"picture", "values"} -> every item of the
//                               panel's popup on a small copy of the picture:
//                               RGBA tiles one after another (X-Tile-Width,
//                               X-Tile-Height, X-Tile-Count)
//   POST /api/check             {"picture", "values"} -> {"report": what
//                               `qor-filter check` says of those settings}
//   POST /api/accept            {"values"} -> the module stores them: {"panel"}
//   POST /api/cancel            {"values"} -> the module drops them: {"panel"}
//   POST /api/save              {"values"} -> accepted, then the 128-byte
//                               record the module's `save` writes
//   POST /api/load              a 128-byte record, through the module's
//                               `load` into the settings in force: {"panel"}
//   POST /api/pictures          a picture file (X-File-Name: its name,
//                               percent-encoded) -> {"picture": {...}}
//
// "values" are the panel's values as standin/panel_json.h describes them.
// A mistake of the page's (values that do not fit, a file that is no
// picture) is answered 400 with {"error": "..."}; a refused request 403.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/qor-filter/module_session.h"
#include "tools/qor-filter/preview/picture_store.h"

namespace qor::tool {

struct PreviewServerOptions {
    std::string listenAddress = "127.0.0.1";
    int port = 0;     // 0: any free port
    int threads = 4;  // for filtering one picture
};

class PreviewServer {
public:
    // Binds the address. Throws ToolError when it cannot.
    PreviewServer(ModuleSession& session, PictureStore& pictures, const PreviewServerOptions& options);
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    int port() const;
    // The address to open, token included.
    std::string address() const;
    // The same address with a token that grants access once.
    std::string oneTimeAddress();
    // Every Host header value the server answers to.
    const std::vector<std::string>& hosts() const;
    const std::string& token() const;

    // Serves requests until stop() is called from another thread; at once
    // if stop() came first.
    void run();
    // Asks run() to end. A stop that comes just as run() starts may be
    // missed: call it again until ended() says so.
    void stop();
    bool ended() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qor::tool
