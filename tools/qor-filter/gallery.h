// `--gallery DIR`: every effect applied to one image, side by side.
//
// Writes into DIR the source as original.png, one PNG per effect
// (0-use-matrix.png, 1-soften.png, ...), contact-sheet.png with the original
// and the ten results as tiles, each named under it, and index.html that
// shows them all. The matrix tile uses the settings in force, and says
// under it which kernel that is (and when its nine zeros make it black);
// the other nine use their presets.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/qor-filter/batch.h"
#include "tools/qor-filter/image.h"
#include "tools/qor-filter/module_session.h"

namespace qor::tool {

// The file name of effect `effect`'s picture in a gallery.
std::string galleryFileName(int32_t effect);

// One picture of a contact sheet, with its label drawn under it and up to
// two lines of small print under that.
struct SheetTile {
    Image image;
    std::string label;
    std::vector<std::string> notes;
};

constexpr int32_t kSheetTileWidth = 320, kSheetTileHeight = 240;

// Lays out `tiles` in rows of four as a contact sheet titled `title`, each
// picture reduced to fit 320x240 and centred in its cell.
Image contactSheet(const std::vector<SheetTile>& tiles, const std::string& title);

// The top-left corner on the sheet of the 320x240 cell of tile `i`.
std::pair<int32_t, int32_t> sheetCellCorner(size_t i);

// Filters `source` with every effect and writes the gallery into `dir`
// (created if missing). Returns the outcomes of the ten effects in index
// order; the sheet and the page are written only when all ten succeeded.
// Throws ToolError when the folder, the sheet or the page cannot be written.
std::vector<FrameOutcome> writeGallery(const ModuleSession& session, std::shared_ptr<const Image> source,
                                       const std::string& sourceName, const std::string& dir,
                                       const BatchSettings& settings);

}  // namespace qor::tool
