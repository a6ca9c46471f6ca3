// Reading the record's numbers by hand, not with strtod, strtol or sscanf:
// those need a terminating zero byte that a full record does not hold, accept
// forms the record never holds ("inf", "nan", hex floats, a locale's decimal
// comma) and, for strtol, depend on the width of long (32 bits on Windows,
// 64 on Linux). The decimal-to-double conversion itself is std::from_chars:
// correctly rounded and locale-free.
#include "persist/record_reader.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace qor::persist {

namespace {

bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDecimal(char c) noexcept { return c >= '0' && c <= '9'; }
bool isSign(char c) noexcept { return c == '+' || c == '-'; }

// The value of `c` as a digit of `base` (8, 10 or 16), or -1.
int digitValue(char c, int base) noexcept {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Whether the decimal text [first, last) (sign, digits with at most one
// point, an optional exponent with digits) is at least 1 in magnitude. This
// tells overflow from underflow when from_chars reports a value out of range,
// as it leaves the value unset then. Only the sign of the leading digit's
// power plus the exponent matters, so the exponent is summed with saturation.
bool magnitudeAtLeastOne(const char* first, const char* last) noexcept {
    const char* p = first;
    if (isSign(*p)) ++p;
    // Integer digits from the first nonzero one on, or else the zeros after
    // the point before the first nonzero digit.
    int integerDigits = 0, fractionZeros = 0;
    bool nonZero = false, seenPoint = false;
    for (; p < last && (isDecimal(*p) || *p == '.'); ++p) {
        if (*p == '.') seenPoint = true;
        else if (nonZero) {
            if (!seenPoint) ++integerDigits;
        } else if (*p != '0') {
            nonZero = true;
            if (!seenPoint) ++integerDigits;
        } else if (seenPoint) {
            ++fractionZeros;
        }
    }
    if (!nonZero) return false;
    const int leadingPower = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
    int exponent = 0;
    if (p < last) {
        ++p;  // the marker
        const bool negative = *p == '-';
        if (isSign(*p)) ++p;
        for (; p < last; ++p)
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return leadingPower + exponent >= 0;
}

// The nearest double to the validated decimal text [first, last).
double decimalToDouble(const char* first, const char* last) noexcept {
    const bool negative = *first == '-';
    // from_chars takes "-" but not "+".
    if (*first == '+') ++first;
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const double magnitude =
            magnitudeAtLeastOne(first, last) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    // The text was checked to be a well-formed decimal, so from_chars took
    // all of it; should it refuse, the field gets 0 like any number without
    // a value.
    return result.ec == std::errc{} ? value : 0.0;
}

}  // namespace

bool RecordReader::skipWhitespace() noexcept {
    while (position_ < last_ && isSpace(*position_)) ++position_;
    if (position_ == last_) running_ = false;
    return running_;
}

void RecordReader::skipOne() noexcept {
    if (!running_) return;
    if (position_ == last_) {
        running_ = false;
        return;
    }
    ++position_;
}

bool RecordReader::readReal(double& field) noexcept {
    if (!running_ || !skipWhitespace()) return false;
    const char* const start = position_;
    const char* p = position_;
    if (isSign(*p)) ++p;
    bool mantissaDigit = false, seenPoint = false;
    for (; p < last_; ++p) {
        if (isDecimal(*p)) mantissaDigit = true;
        else if (*p == '.' && !seenPoint) seenPoint = true;
        else break;
    }
    if (p < last_ && (*p == 'e' || *p == 'E')) {
        // The marker and its sign belong to the number only if a digit follows.
        const char* q = p + 1;
        if (q < last_ && isSign(*q)) ++q;
        if (q < last_ && isDecimal(*q)) {
            while (q < last_ && isDecimal(*q)) ++q;
            p = q;
        }
    }
    position_ = p;
    if (p == start) {
        running_ = false;
        return false;
    }
    if (!mantissaDigit) {
        field = 0;
        running_ = false;
        return true;
    }
    field = decimalToDouble(start, p);
    return true;
}

bool RecordReader::readInteger(int32_t& field) noexcept {
    if (!running_ || !skipWhitespace()) return false;
    const char* p = position_;
    const bool negative = *p == '-';
    if (isSign(*p)) ++p;
    int base = 10;
    if (p < last_ && *p == '0') {
        if (p + 1 < last_ && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        } else {
            base = 8;  // the "0" is itself a digit
        }
    }
    // Saturates one past the largest magnitude either sign can hold, so no
    // arithmetic here overflows, whatever the number of digits.
    constexpr uint64_t kCap = uint64_t(1) << 31;
    uint64_t magnitude = 0;
    bool anyDigit = false;
    for (int d; p < last_ && (d = digitValue(*p, base)) >= 0; ++p) {
        anyDigit = true;
        magnitude = magnitude * uint64_t(base) + uint64_t(d);
        if (magnitude > kCap) magnitude = kCap + 1;
    }
    position_ = p;
    if (!anyDigit) {
        field = 0;
        running_ = false;
        return true;
    }
    if (negative) {
        field = magnitude >= kCap ? std::numeric_limits<int32_t>::min() : -int32_t(magnitude);
    } else {
        field = magnitude >= kCap ? std::numeric_limits<int32_t>::max() : int32_t(magnitude);
    }
    return true;
}

}  // namespace qor::persist
