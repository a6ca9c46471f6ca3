// `--gallery DIR`: every effect applied to one image, side by side.
//
// Writes into DIR one PNG per effect (0-use-matrix.png, 1-soften.png, ...),
// contact-sheet.png with the ten results as tiles and each effect's name
// drawn under its tile, and index.html that shows them all. The matrix tile
// uses the settings in force; the other nine use their presets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/qor-filter/batch.h"
#include "tools/qor-filter/image.h"
#include "tools/qor-filter/module_session.h"

namespace qor::tool {

// The file name of effect `effect`'s picture in a gallery.
std::string galleryFileName(int32_t effect);

// Lays out the ten results as a contact sheet titled `title`, each tile
// reduced to fit 320x240 and labelled with its effect's name.
Image contactSheet(const std::vector<Image>& results, const std::string& title);

// Filters `source` with every effect and writes the gallery into `dir`
// (created if missing). Returns the outcomes of the ten effects in index
// order; the sheet and the page are written only when all ten succeeded.
// Throws ToolError when the folder, the sheet or the page cannot be written.
std::vector<FrameOutcome> writeGallery(const ModuleSession& session, std::shared_ptr<const Image> source,
                                       const std::string& sourceName, const std::string& dir,
                                       const BatchSettings& settings);

}  // namespace qor::tool
