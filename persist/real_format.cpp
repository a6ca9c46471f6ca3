// Six-digit real text, built on std::to_chars: it is correctly rounded and
// locale-free, which the C library's printf is not (glibc writes two-digit
// exponents and rounds on the exact binary value; a locale may write ",").
#include "persist/real_format.h"

#include <charconv>
#include <cmath>

namespace qor::persist {

namespace {

constexpr int kDigits = 6;
// The digits the rounding is judged on.
constexpr int kJudgedDigits = 17;

char* copyText(const char* text, char* out) noexcept {
    while (*text) *out++ = *text++;
    return out;
}

// The magnitude's first six significant digits after half-up rounding on its
// first seventeen, and the decimal exponent of the rounded value.
struct RoundedDigits {
    char digits[kDigits];
    int exponent;
};

RoundedDigits roundToSixDigits(double magnitude) noexcept {
    // "d.dddddddddddddddde+XX": seventeen significant digits, correctly
    // rounded from the binary value.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, magnitude,
                                      std::chars_format::scientific, kJudgedDigits - 1);
    RoundedDigits rounded{};
    rounded.digits[0] = text[0];
    for (int i = 1; i < kDigits; ++i) rounded.digits[i] = text[i + 1];
    const char seventh = text[kDigits + 1];

    const char* p = text + kJudgedDigits + 2;  // past "e"
    const bool negativeExponent = *p == '-';
    int exponent = 0;
    for (++p; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
    rounded.exponent = negativeExponent ? -exponent : exponent;

    if (seventh >= '5') {
        int i = kDigits - 1;
        while (i >= 0 && rounded.digits[i] == '9') rounded.digits[i--] = '0';
        if (i >= 0) {
            ++rounded.digits[i];
        } else {
            // 999999.5 becomes 1000000: one digit more, so the exponent grows.
            rounded.digits[0] = '1';
            ++rounded.exponent;
        }
    }
    return rounded;
}

}  // namespace

int formatReal(double value, char (&out)[kMaxRealText]) noexcept {
    char* p = out;
    if (std::isnan(value)) {
        *p++ = '0';
        return int(p - out);
    }
    if (std::signbit(value)) *p++ = '-';
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return int(copyText("1e+999", p) - out);
    if (magnitude == 0) {
        *p++ = '0';
        return int(p - out);
    }

    const RoundedDigits rounded = roundToSixDigits(magnitude);
    int significant = kDigits;
    while (significant > 1 && rounded.digits[significant - 1] == '0') --significant;
    const int x = rounded.exponent;

    if (x < -4 || x >= kDigits) {
        *p++ = rounded.digits[0];
        if (significant > 1) {
            *p++ = '.';
            for (int i = 1; i < significant; ++i) *p++ = rounded.digits[i];
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        // |x| <= 324 for any double: three digits always suffice.
        const int e = x < 0 ? -x : x;
        *p++ = char('0' + e / 100);
        *p++ = char('0' + e / 10 % 10);
        *p++ = char('0' + e % 10);
    } else if (x >= 0) {
        // x + 1 integer digits, then what is left of the six after the point.
        for (int i = 0; i <= x; ++i) *p++ = rounded.digits[i];
        if (significant > x + 1) {
            *p++ = '.';
            for (int i = x + 1; i < significant; ++i) *p++ = rounded.digits[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > x; --i) *p++ = '0';
        for (int i = 0; i < significant; ++i) *p++ = rounded.digits[i];
    }
    return int(p - out);
}

}  // namespace qor::persist
