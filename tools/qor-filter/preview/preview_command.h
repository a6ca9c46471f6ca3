// `qor-filter preview [PICTURE...]`: serves the preview page until Ctrl-C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qor-filter/module_session.h"

namespace qor::tool {

struct PreviewOptions {
    std::vector<std::string> pictures;  // none: the built-in test frame
    std::string listenAddress;          // --listen; empty: 127.0.0.1 alone
    int port = 0;                       // --port; 0: any free port
    bool open = false;                  // --open: start the desktop's browser
    int64_t maxPixels = 0;              // --max-pixels
    size_t maxUploadBytes = 0;          // --max-upload-bytes
};

// Reads the pictures (a bad one is a ToolError naming it), starts the
// server on the session's settings, prints its address on `out` and serves
// until SIGINT, SIGTERM or SIGHUP, then shuts down and returns 0. A --listen
// address other than 127.0.0.1 draws a warning on stderr. Throws ToolError
// when the address cannot be bound.
int runPreview(ModuleSession& session, const PreviewOptions& options, FILE* out);

}  // namespace qor::tool
