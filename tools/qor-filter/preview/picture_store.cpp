// Uploads are decoded by the tool's own image reader, which reads from a
// file: each upload is written to a file of a folder only this user may
// enter, read, and removed at once.
#include "tools/qor-filter/preview/picture_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// What the page shows for a name the browser sent: no folders, no control
// characters, not too long; the page puts it in as text, never as markup.
std::string uploadName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string out;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f) out += char(c);
    if (out.size() > 120) out.resize(120);
    return out.empty() ? "upload" : out;
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) throw fileError(path, "cannot write the upload");
        bytes.remove_prefix(size_t(n));
    }
}

}  // namespace

PictureStore::PictureStore(int64_t maxPixels, size_t maxUploadBytes, size_t maxPictures)
    : maxPixels_(maxPixels), maxUploadBytes_(maxUploadBytes), maxPictures_(maxPictures) {}

PictureStore::~PictureStore() {
    if (!uploadDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(uploadDir_, ec);
    }
}

Picture PictureStore::addFile(const std::string& path) {
    auto image = std::make_shared<const Image>(readImage(path, maxPixels_));
    return add(std::move(image), std::filesystem::path(path).filename().string(), false);
}

Picture PictureStore::addImage(Image image, const std::string& name) {
    return add(std::make_shared<const Image>(std::move(image)), name, false);
}

Picture PictureStore::addUpload(std::string_view bytes, const std::string& name) {
    const std::string shown = uploadName(name);
    if (bytes.size() > maxUploadBytes_)
        throw fileError(shown, "larger than " + std::to_string(maxUploadBytes_) + " bytes (--max-upload-bytes)");
    std::string file;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (uploadDir_.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qor-preview-XXXXXX";
            if (!::mkdtemp(pattern.data())) throw fileError(pattern, "cannot make a folder for uploads");
            uploadDir_ = pattern;
        }
        file = uploadDir_ + "/upload-" + std::to_string(++uploads_);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw fileError(shown, "cannot store the upload");
    std::shared_ptr<const Image> image;
    try {
        writeAll(fd, bytes, shown);
        ::close(fd);
        image = std::make_shared<const Image>(readImage(file, maxPixels_));
    } catch (const ToolError& e) {
        ::unlink(file.c_str());
        // The reader names the temporary file; the user knows the upload
        // by its own name.
        std::string why = e.what();
        if (why.rfind(file, 0) == 0) why = shown + why.substr(file.size());
        throw ToolError(why);
    }
    ::unlink(file.c_str());
    return add(std::move(image), shown, true);
}

Picture PictureStore::add(std::shared_ptr<const Image> image, std::string name, bool uploaded) {
    std::lock_guard<std::mutex> hold(lock_);
    if (pictures_.size() >= maxPictures_) {
        size_t oldest = 0;
        while (oldest < pictures_.size() && !uploaded_[oldest]) ++oldest;
        if (oldest == pictures_.size()) throw ToolError(name + ": no room for more pictures");
        pictures_.erase(pictures_.begin() + std::ptrdiff_t(oldest));
        uploaded_.erase(uploaded_.begin() + std::ptrdiff_t(oldest));
    }
    Picture picture{nextId_++, std::move(name), std::move(image)};
    pictures_.push_back(picture);
    uploaded_.push_back(uploaded);
    return picture;
}

std::optional<Picture> PictureStore::find(int id) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Picture& p : pictures_)
        if (p.id == id) return p;
    return std::nullopt;
}

std::vector<Picture> PictureStore::list() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pictures_;
}

}  // namespace qor::tool
