/*
 * Decides whether a request may use the preview server, by comparing its headers and address token
 * with values fixed at construction and a list of one-time tokens. The host and origin tests come
 * first, so a request from elsewhere is turned away before a token is compared or used up. Only
 * the one-time list changes after construction, and its mutex guards each access to it.
 */
#include "tools/qor-filter/preview/access_guard.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// The cast matters because std::tolower is undefined for negative char values other than EOF.
std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string newAccessToken() {
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop continues from where the last
    // call stopped.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) throw ToolError("preview: the system gives no random bytes for the access token");
        got += size_t(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    // Differences are gathered over the full length with no early exit; only a length mismatch
    // returns sooner.
    for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Splits at ';' and then at the first '=', so a value may itself contain '='. The first cookie of
// that name wins.
std::string cookieValue(const std::string& cookieHeader, const std::string& name) {
    size_t at = 0;
    while (at <= cookieHeader.size()) {
        size_t end = cookieHeader.find(';', at);
        if (end == std::string::npos) end = cookieHeader.size();
        const std::string pair = trimmed(cookieHeader.substr(at, end - at));
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        at = end + 1;
    }
    return "";
}

AccessGuard::AccessGuard(std::vector<std::string> hosts, std::string token, int port)
    : token_(std::move(token)), cookieName_("qor_preview_" + std::to_string(port)) {
    for (std::string& h : hosts) hosts_.push_back(lowered(std::move(h)));
}

Access AccessGuard::judge(const std::string& host, const std::string& origin, const std::string& cookie,
                          const std::string& addressToken) {
    // Host names are case-blind; the port must be there, as browsers send it
    // for every port but 80.
    if (std::find(hosts_.begin(), hosts_.end(), lowered(host)) == hosts_.end()) return Access::kForeignHost;
    // An absent Origin passes, while "null" or an https address matches no entry and is refused.
    if (!origin.empty()) {
        const std::string from = lowered(origin);
        const bool ours = std::any_of(hosts_.begin(), hosts_.end(), [&](const std::string& h) {
            return from == "http://" + h;
        });
        if (!ours) return Access::kForeignOrigin;
    }
    if (sameSecret(cookieValue(cookie, cookieName_), token_)) return Access::kAllowed;
    if (sameSecret(addressToken, token_)) return Access::kGrant;
    // The lock spans both search and erase, so two simultaneous requests cannot both spend the
    // same token.
    std::lock_guard<std::mutex> hold(oneTimeLock_);
    for (auto it = oneTime_.begin(); it != oneTime_.end(); ++it)
        if (sameSecret(addressToken, *it)) {
            oneTime_.erase(it);
            return Access::kGrant;
        }
    return Access::kNoToken;
}

std::string AccessGuard::oneTimeToken() {
    std::string token = newAccessToken();
    std::lock_guard<std::mutex> hold(oneTimeLock_);
    oneTime_.push_back(token);
    return token;
}

std::string AccessGuard::grantCookie() const {
    // Without Expires or Max-Age this is a session cookie.
    return cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace qor::tool
