// The six-digit real text: the examples of the form, the chosen texts for
// infinities and NaN, and a sweep over doubles of every magnitude checked
// against an oracle of its own (integer rounding of the seventeen-digit
// string, and on glibc its %.6g wherever the two rounding rules agree).
#include "persist/real_format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tests/persist/record_support.h"

namespace qor::persist {
namespace {

std::string textOf(double value) {
    char out[kMaxRealText];
    const int n = formatReal(value, out);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, kMaxRealText);
    return std::string(out, size_t(n));
}

TEST(RealFormat, ExamplesOfTheForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {9, "9"},
        {0, "0"},
        {-1, "-1"},
        {0.5, "0.5"},
        {1.0 / 3, "0.333333"},
        {123.456789, "123.457"},
        {100000, "100000"},
        {1000000, "1e+006"},
        {1234567, "1.23457e+006"},
        {1234565, "1.23457e+006"},  // half-up, where glibc would round to even
        {999999.5, "1e+006"},       // the carry adds a digit and leaves plain form
        {999999.4, "999999"},
        {99999.95, "99999.9"},      // 99999.949999999997 in seventeen digits
        {0.0001, "0.0001"},
        {0.00001, "1e-005"},
        {0.00009999995, "0.0001"},  // rounds up into plain form
        {0.0000999995, "9.99995e-005"},
        {0.00009999949, "9.99995e-005"},
        {-0.00000025, "-2.5e-007"},
        {1e-10, "1e-010"},
        {1e100, "1e+100"},
        {-1.234564e-100, "-1.23456e-100"},
        {std::numeric_limits<double>::max(), "1.79769e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
        {-std::numeric_limits<double>::min(), "-2.22507e-308"},
        {0.1234565, "0.123457"},    // exactly 0.12345649999999999..., 17 digits ...65000
        {123456.5, "123457"},
        {-0.0, "-0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textOf(c.value), c.text);
    }
}

TEST(RealFormat, InfinitiesReadAsNumbersTooLargeAndNanAsZero) {
    EXPECT_EQ(textOf(std::numeric_limits<double>::infinity()), "1e+999");
    EXPECT_EQ(textOf(-std::numeric_limits<double>::infinity()), "-1e+999");
    EXPECT_EQ(textOf(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(textOf(-std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(textOf(testing::doubleOf(0x7ff0000000000001ull)), "0");  // signalling
}

// The expected text and value by another road: the seventeen digits from
// snprintf, rounded half-up at the sixth as one integer.
struct Oracle {
    uint64_t digits;   // six significant digits, 100000..999999
    int exponent;      // decimal exponent of the rounded value
    bool tie;          // digits 7 to 17 are exactly 50000000000
};

Oracle oracleOf(double magnitude) {
    char text[40];
    std::snprintf(text, sizeof text, "%.16e", magnitude);
    uint64_t seventeen = 0;
    for (const char* p = text; *p != 'e'; ++p)
        if (*p != '.') seventeen = seventeen * 10 + uint64_t(*p - '0');
    const uint64_t kTail = 100000000000ull;  // 10^11: digits 7 to 17
    Oracle o{(seventeen + kTail / 2) / kTail, std::atoi(std::strchr(text, 'e') + 1),
             seventeen % kTail == kTail / 2};
    if (o.digits == 1000000) {
        o.digits = 100000;
        ++o.exponent;
    }
    return o;
}

// The general form's shape: plain or one digit with a three-digit exponent,
// no trailing zeros, no bare point.
void expectWellFormed(const std::string& t) {
    const std::string body = t[0] == '-' ? t.substr(1) : t;
    const size_t e = body.find('e');
    const std::string mantissa = body.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        EXPECT_NE(mantissa.back(), '0') << t;
        EXPECT_NE(mantissa.back(), '.') << t;
    }
    if (e != std::string::npos) {
        EXPECT_EQ(body.size() - e, 5u) << t;
        EXPECT_TRUE(body[e + 1] == '+' || body[e + 1] == '-') << t;
        EXPECT_TRUE(mantissa.size() == 1 || mantissa[1] == '.') << t;
    }
}

#ifdef __GLIBC__
// glibc's %.6g with the exponent widened to three digits: right wherever the
// value is not a tie in its seventeen digits.
std::string glibcText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    std::string t = text;
    const size_t e = t.find('e');
    if (e != std::string::npos && t.size() - e == 4) t.insert(e + 2, "0");
    return t;
}
#endif

void checkAgainstOracle(double value) {
    const std::string text = textOf(value);
    SCOPED_TRACE(text);
    ASSERT_LE(text.size(), size_t(kMaxRealText));
    expectWellFormed(text);
    const Oracle o = oracleOf(std::fabs(value));
    char expected[40];
    std::snprintf(expected, sizeof expected, "%s%" PRIu64 "e%d", std::signbit(value) ? "-" : "",
                  o.digits, o.exponent - 5);
    // What a reader makes of the text is the oracle's rounded value.
    EXPECT_EQ(testing::bitsOf(std::strtod(text.c_str(), nullptr)),
              testing::bitsOf(std::strtod(expected, nullptr)))
        << "value " << value << ", expected " << expected;
#ifdef __GLIBC__
    if (!o.tie) {
        EXPECT_EQ(text, glibcText(value));
    }
#endif
}

TEST(RealFormat, SweepOverBitPatternsOfEveryMagnitude) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 60000; ++i) {
        const double value = testing::doubleOf(random());
        if (!std::isfinite(value) || value == 0) continue;
        checkAgainstOracle(value);
        if (HasFailure()) return;
    }
}

TEST(RealFormat, SweepOverRoundingBoundariesAtTheSixthDigit) {
    // Seven-digit decimals ending in 5, and their neighbouring doubles: the
    // seventeen-digit string of each sits on or next to the rounding boundary.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> mantissa(1000000, 9999999), exponent(-330, 308);
    int ties = 0;
    for (int i = 0; i < 30000; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%de%d", mantissa(random) / 10 * 10 + 5, exponent(random));
        const double boundary = std::strtod(text, nullptr);
        if (!std::isfinite(boundary) || boundary == 0) continue;
        for (double value : {boundary, std::nextafter(boundary, 0.0), std::nextafter(boundary, 1e300),
                             -boundary}) {
            if (value == 0) continue;
            ties += oracleOf(std::fabs(value)).tie;
            checkAgainstOracle(value);
        }
        if (HasFailure()) return;
    }
    // The sweep is only worth its name if it met the seventeen-digit ties.
    EXPECT_GT(ties, 1000);
}

TEST(RealFormat, SubnormalsAndTheEdgesOfTheRange) {
    const double edges[] = {
        std::numeric_limits<double>::denorm_min(),
        2 * std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0),
        std::numeric_limits<double>::max(),
        std::nextafter(std::numeric_limits<double>::max(), 0.0),
        9.999995e-5, 9.9999949999e-5, 999999.5, 999999.49999999994, 99999.95, 1e-5, 1e6, 1e-4, 1e5,
    };
    for (double e : edges) {
        checkAgainstOracle(e);
        checkAgainstOracle(-e);
    }
}

}  // namespace
}  // namespace qor::persist
