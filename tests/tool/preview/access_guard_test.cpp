// Who gets in: the token in the address once, the cookie after that, and
// only under the server's own names.
#include "tools/qor-filter/preview/access_guard.h"

#include <gtest/gtest.h>

#include <set>

namespace qor::tool {
namespace {

TEST(AccessGuard, JudgesHostOriginCookieAndAddressToken) {
    // Has 32 hex digits, the form that newAccessToken produces. The cookie name carries the port
    // because browsers do not keep cookies apart by port, so two servers on one host would
    // otherwise overwrite each other's.
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string cookie = "qor_preview_8080=" + token;
    // Holds the four texts that judge takes, in its order, and the expected verdict; an empty text
    // means that the request did not carry that part.
    struct Case {
        const char* what;
        std::string host, origin, cookie, addressToken;
        Access access;
    };
    // The refused rows mostly change one part of a good request, so each verdict can be traced to
    // that part. The wrong token has the right length but is shifted by one digit; the prefix has
    // 31 of the 32. Browsers send the origin "null" for sandboxed pages, and it must not pass as
    // "no origin".
    const Case cases[] = {
        {"the cookie", "127.0.0.1:8080", "", cookie, "", Access::kAllowed},
        {"the cookie among others", "127.0.0.1:8080", "", "a=1; " + cookie + "; b=2", "", Access::kAllowed},
        {"a host name in capitals", "LOCALHOST:8080", "", cookie, "", Access::kAllowed},
        {"its own origin", "127.0.0.1:8080", "http://127.0.0.1:8080", cookie, "", Access::kAllowed},
        {"the token in the address", "127.0.0.1:8080", "", "", token, Access::kGrant},
        {"nothing", "127.0.0.1:8080", "", "", "", Access::kNoToken},
        {"a wrong token", "127.0.0.1:8080", "", "", token.substr(1) + "0", Access::kNoToken},
        {"a prefix of the token", "127.0.0.1:8080", "", "qor_preview_8080=" + token.substr(0, 31), "",
         Access::kNoToken},
        {"the cookie of another port", "127.0.0.1:8080", "", "qor_preview_8081=" + token, "", Access::kNoToken},
        {"a rebound name", "evil.example:8080", "", cookie, "", Access::kForeignHost},
        {"no port", "127.0.0.1", "", cookie, "", Access::kForeignHost},
        {"another port", "127.0.0.1:8081", "", cookie, "", Access::kForeignHost},
        {"no Host", "", "", cookie, "", Access::kForeignHost},
        {"another site's page", "127.0.0.1:8080", "http://evil.example", cookie, "", Access::kForeignOrigin},
        {"a sandboxed page", "127.0.0.1:8080", "null", cookie, "", Access::kForeignOrigin},
        {"https of its name", "127.0.0.1:8080", "https://127.0.0.1:8080", cookie, "", Access::kForeignOrigin},
    };
    // One guard judges all the rows, so a row's verdict must not depend on the rows before it.
    AccessGuard guard({"127.0.0.1:8080", "localhost:8080"}, token, 8080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guard.judge(c.host, c.origin, c.cookie, c.addressToken), c.access);
    }
}

TEST(AccessGuard, AOneTimeTokenGrantsOnce) {
    AccessGuard guard({"127.0.0.1:1"}, newAccessToken(), 1);
    const std::string once = guard.oneTimeToken();
    EXPECT_NE(once, guard.token());
    EXPECT_EQ(guard.judge("127.0.0.1:1", "", "", once), Access::kGrant);
    // The first grant uses the token up, so judge changes the guard's state and the order of these
    // two calls matters.
    EXPECT_EQ(guard.judge("127.0.0.1:1", "", "", once), Access::kNoToken);
    // The cookie it grants holds the server's token, not the one-time one.
    EXPECT_EQ(guard.grantCookie(), "qor_preview_1=" + guard.token() + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(AccessGuard, TokensAre128RandomBitsInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string t = newAccessToken();
        // 32 hex digits of 4 bits each make the 128 bits.
        ASSERT_EQ(t.size(), 32u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        seen.insert(t);
    }
    // Two equal values among 64 draws of 128 random bits are practically impossible, so a smaller
    // set points to a broken generator.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(CookieValue, FindsTheNamedCookieOnly) {
    EXPECT_EQ(cookieValue("a=1; b=2", "b"), "2");
    // The name must match from its first letter: a plain search for "b=" would hit inside "ab=1"
    // and return "1".
    EXPECT_EQ(cookieValue("ab=1; b=2", "b"), "2");
    EXPECT_EQ(cookieValue("a=1;b=2", "b"), "2");
    EXPECT_EQ(cookieValue("a=1", "b"), "");
    EXPECT_EQ(cookieValue("", "b"), "");
    // A name without "=" gives the same empty text as a cookie that is not there, so callers
    // cannot tell the two apart.
    EXPECT_EQ(cookieValue("b", "b"), "");
    // The first "=" ends the name and later ones belong to the value.
    EXPECT_EQ(cookieValue("b=x=y", "b"), "x=y");
}

TEST(SameSecret, ComparesWholeTexts) {
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    // A matching start is not enough; the lengths must agree as well.
    EXPECT_FALSE(sameSecret("abc", "ab"));
    EXPECT_FALSE(sameSecret("", "a"));
}

}  // namespace
}  // namespace qor::tool
