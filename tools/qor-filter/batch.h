// Filtering many frames on worker threads.
//
// Each worker holds its own instance of the module; before every frame it
// is refreshed from the settings in force with the module's `copy`, so every
// frame is filtered by an instance of its own settings and no two threads
// share one. Frames are handed out one at a time, in order, so a batch of
// many frames keeps every worker busy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qor-filter/image.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/module_session.h"

namespace qor::tool {

struct FrameJob {
    std::string input;                     // the file to read, when `source` is null
    std::shared_ptr<const Image> source;   // an image already in memory
    std::string output;                    // the file to write ("-": stdout); empty: nothing written
    std::string format;                    // the output's format; empty: told by its name
    std::optional<int32_t> effect;         // replaces the effect of the settings in force
    bool keepResult = false;               // return the filtered image
};

struct FrameOutcome {
    bool ok = false;
    std::string error;   // one line naming the file and the reason, when !ok
    std::string digest;  // SHA-256 of the output pixels, when asked for
    std::vector<std::string> notices;  // what reading and writing converted or could not keep
    Image result;        // the filtered image, when the job asked to keep it
};

struct BatchSettings {
    int threads = 1;
    int64_t maxPixels = 0;
    bool digest = false;
    WriteSettings write;
    bool progress = false;  // draw the progress bar on stderr
};

// Runs every job and returns their outcomes in job order; a failed frame does
// not stop the others. On Ctrl-C, SIGTERM or SIGHUP no new frame is
// started, frames being filtered are dropped, every temporary is removed and
// the process exits with 128 + the signal after saying how many outputs
// were written.
std::vector<FrameOutcome> runBatch(const ModuleSession& session, const std::vector<FrameJob>& jobs,
                                   const BatchSettings& settings);

}  // namespace qor::tool
