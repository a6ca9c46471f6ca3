// The pictures a preview page may show: those named on the command line and
// those the page uploads. The page names a picture by its number only, so
// it can reach no file the user did not name.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qor-filter/image.h"

namespace qor::tool {

struct Picture {
    int id = 0;
    std::string name;  // for the page to show: a file name without folders
    std::shared_ptr<const Image> image;
};

class PictureStore {
public:
    // Pictures of more than `maxPixels` pixels or uploads of more than
    // `maxUploadBytes` bytes are refused; the store keeps at most
    // `maxPictures`, dropping the oldest upload to make room.
    PictureStore(int64_t maxPixels, size_t maxUploadBytes, size_t maxPictures = 32);
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Reads a picture named on the command line. Throws ToolError naming
    // the file and the reason.
    Picture addFile(const std::string& path);
    // Adds an in-memory picture (the built-in test frame, say).
    Picture addImage(Image image, const std::string& name);
    // Decodes an uploaded file (any format the tool reads) called `name` by
    // the browser. Throws ToolError saying why it was refused.
    Picture addUpload(std::string_view bytes, const std::string& name);

    std::optional<Picture> find(int id) const;
    std::vector<Picture> list() const;
    int64_t maxPixels() const { return maxPixels_; }
    size_t maxUploadBytes() const { return maxUploadBytes_; }

private:
    Picture add(std::shared_ptr<const Image> image, std::string name, bool uploaded);

    const int64_t maxPixels_;
    const size_t maxUploadBytes_;
    const size_t maxPictures_;
    mutable std::mutex lock_;
    std::vector<Picture> pictures_;
    std::vector<bool> uploaded_;
    int nextId_ = 1;
    uint64_t uploads_ = 0;   // names each upload's file
    std::string uploadDir_;  // a private folder for decoding uploads; made on the first one
};

}  // namespace qor::tool
