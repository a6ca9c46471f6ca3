// The preview page's own files (tools/qor-filter/preview/page/), built into
// the tool so that it serves nothing from the disk.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor::tool {

struct EmbeddedFile {
    const char* name;        // the path it is served at
    const char* mediaType;   // its Content-Type
    std::string_view bytes;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

// The file served at `path`, or null.
inline const EmbeddedFile* findEmbeddedFile(std::string_view path) {
    for (size_t i = 0; i < kEmbeddedFileCount; ++i)
        if (path == kEmbeddedFiles[i].name) return &kEmbeddedFiles[i];
    return nullptr;
}

}  // namespace qor::tool
