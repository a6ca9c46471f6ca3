// SHA-256 through OpenSSL's EVP interface, the library's supported one.
#include "tools/qor-filter/digest.h"

#include <openssl/evp.h>

#include <memory>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

// Hashes the packed RGB buffer in a single update and spells the result as text. The context
// belongs to a smart pointer, so it is freed on the throwing path too.
std::string pixelDigest(const Image& image) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), image.rgb.data(), image.rgb.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw ToolError("SHA-256: the crypto library failed");
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // High nibble first: the byte 0x3a becomes "3a".
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace qor::tool
