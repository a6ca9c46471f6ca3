// Who may use a preview server: a browser that holds the server's random
// token, talking to it under a name the server listens on.
//
// The token is handed over once, in the address the tool prints
// (`/?token=...`); the server answers that request by setting it as a cookie
// (HttpOnly, so no script reads it; SameSite=Strict, so no other site's
// page sends it) and every later request must carry the cookie. The Host
// header must name the server as it listens (127.0.0.1:PORT, localhost:PORT,
// or the --listen address): a page of another site whose name was made to
// resolve to 127.0.0.1 (DNS rebinding) sends its own name and is refused.
// A request that says where it comes from (Origin) must come from the
// server's own pages.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qor::tool {

// A new token: 128 random bits from the system's generator, as 32 hex
// digits. Throws ToolError when the system gives no random bytes.
std::string newAccessToken();

// Whether two secrets are equal, in a time that does not tell where they
// first differ.
bool sameSecret(const std::string& a, const std::string& b);

// The value of the cookie `name` in a Cookie header ("a=1; b=2"), or empty.
std::string cookieValue(const std::string& cookieHeader, const std::string& name);

enum class Access {
    kAllowed,       // the cookie holds the token
    kGrant,         // the token came in the address: set the cookie
    kForeignHost,   // the Host header names another server
    kForeignOrigin, // the request comes from another site's page
    kNoToken,       // neither cookie nor address holds the token
};

class AccessGuard {
public:
    // `hosts`: every Host header value the server answers to, as
    // "name:port"; `token`: the secret; the cookie is named after the port,
    // since a browser keeps one cookie jar for every port of a host.
    AccessGuard(std::vector<std::string> hosts, std::string token, int port);

    // Judges one request from its Host, Origin and Cookie headers and the
    // token of its address (each empty when absent). A one-time token is
    // used up by the request that brings it.
    Access judge(const std::string& host, const std::string& origin, const std::string& cookie,
                 const std::string& addressToken);

    // A new token that grants the cookie once: for the address handed to a
    // browser on its command line, which other users of the machine can
    // read while it runs.
    std::string oneTimeToken();

    const std::string& token() const { return token_; }
    const std::string& cookieName() const { return cookieName_; }
    // The Set-Cookie value that hands the token over.
    std::string grantCookie() const;
    const std::vector<std::string>& hosts() const { return hosts_; }

private:
    std::vector<std::string> hosts_;
    std::string token_;
    std::string cookieName_;
    std::mutex oneTimeLock_;
    std::vector<std::string> oneTime_;
};

}  // namespace qor::tool
