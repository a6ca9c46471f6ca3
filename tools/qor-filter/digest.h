// SHA-256 of an image's pixels: the RGB bytes alone, row by row, left to
// right, R G B per pixel, with no header, size or alpha and nothing of the
// file encoding. Two files hold the same filtered pixels exactly when their
// digests agree, whatever format or compression wrote them.
#pragma once

#include <string>

#include "tools/qor-filter/image.h"

namespace qor::tool {

// The digest as 64 lower-case hex digits. Throws ToolError if the crypto
// library fails (it only does when out of memory).
std::string pixelDigest(const Image& image);

}  // namespace qor::tool
