// The record reader on its own: each form of real and integer, what stops it,
// and where it leaves its position. Every text sits in a heap block of its
// exact size, so a read past the end is caught by AddressSanitizer too.
#include "persist/record_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "tests/persist/record_support.h"

namespace qor::persist {
namespace {

using namespace std::string_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUntouchedReal = -4242.125;
constexpr int32_t kUntouchedInteger = -4242;

// A copy of `text` in a block of its exact size.
struct ExactText {
    explicit ExactText(const std::string& text)
        : size(text.size()), bytes(new char[text.size() ? text.size() : 1]) {
        std::memcpy(bytes.get(), text.data(), text.size());
    }
    const char* first() const { return bytes.get(); }
    const char* last() const { return bytes.get() + size; }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

// What one read does: the field's value (nullopt: left as it was), whether
// the reader still runs, and how many bytes it consumed.
template <typename T>
struct ReadCase {
    std::string text;
    std::optional<T> value;
    bool running;
    size_t consumed;
};

template <typename T>
void expectRead(const ReadCase<T>& c, T untouched, bool (RecordReader::*read)(T&) noexcept) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const ExactText text(c.text);
    RecordReader reader(text.first(), text.last());
    T field = untouched;
    (reader.*read)(field);
    if (c.value) {
        EXPECT_EQ(testing::bitsOf(double(field)), testing::bitsOf(double(*c.value))) << field;
    } else {
        EXPECT_EQ(testing::bitsOf(double(field)), testing::bitsOf(double(untouched))) << field;
    }
    EXPECT_EQ(reader.running(), c.running);
    EXPECT_EQ(size_t(reader.position() - text.first()), c.consumed);
}

TEST(RecordReader, Reals) {
    const ReadCase<double> cases[] = {
        {"1.5 ", 1.5, true, 3},
        {" \t\n\v\f\r7", 7.0, true, 7},  // up to the last byte: still stored
        {"+2.5", 2.5, true, 4},
        {"-0", -0.0, true, 2},
        {".5", 0.5, true, 2},
        {"5.", 5.0, true, 2},
        {"-.5", -0.5, true, 3},
        {"1e5", 1e5, true, 3},
        {"1E+05", 1e5, true, 5},
        {"2.5e-007", 2.5e-7, true, 8},
        {"1e-5.5", 1e-5, true, 4},       // no point after the exponent
        {"1e5e5", 1e5, true, 3},
        {"1.2.3", 1.2, true, 3},
        {"1,5", 1.0, true, 1},
        {"12abc", 12.0, true, 2},
        // An exponent marker no digit follows is not part of the number.
        {"1e", 1.0, true, 1},
        {"1e ", 1.0, true, 1},
        {"1e+", 1.0, true, 1},
        {"1E-x", 1.0, true, 1},
        {"0x1p3", 0.0, true, 1},         // no hex floats
        // Characters taken but no digit before the marker: 0, and stop.
        {"-", 0.0, false, 1},
        {"+", 0.0, false, 1},
        {".", 0.0, false, 1},
        {"-.", 0.0, false, 2},
        {"e5", 0.0, false, 2},
        {"-e5", 0.0, false, 3},
        {"+.E-7", 0.0, false, 5},
        {"-e", 0.0, false, 1},
        // Nothing that can start a real: unchanged, and stop.
        {"", std::nullopt, false, 0},
        {"   \r\n", std::nullopt, false, 5},
        {"e", std::nullopt, false, 0},
        {"e+", std::nullopt, false, 0},
        {"x", std::nullopt, false, 0},
        {"inf", std::nullopt, false, 0},
        {"nan", std::nullopt, false, 0},
        {",5", std::nullopt, false, 0},
        {"\0"s + "5", std::nullopt, false, 0},  // a zero byte is not whitespace
        {" \0"s + "5", std::nullopt, false, 1},
        // Beyond a double's range, and exponents of any length.
        {"1e999", kInf, true, 5},
        {"-1e999", -kInf, true, 6},
        {"1e-999", 0.0, true, 6},
        {"-1e-999", -0.0, true, 7},
        {"10000e305", kInf, true, 9},
        {"1000e305", 1e308, true, 8},
        {"0.0000000001e310", 1e300, true, 16},
        {"0.001e-322", 0.0, true, 10},
        {"100000e-330", 0.0, true, 11},
        {"1e+99999999999999999999", kInf, true, 23},
        {"1e-99999999999999999999", 0.0, true, 23},
        {"0e99999999999", 0.0, true, 13},
        {"1e00000000000000000000000000000000001", 10.0, true, 37},
        {"1.7976931348623157e308", std::numeric_limits<double>::max(), true, 22},
        {"1.7976931348623159e308", kInf, true, 22},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min(), true, 23},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min(), true, 23},
        {"2.4703282292062327e-324", 0.0, true, 23},
        {"-2.4703282292062327e-324", -0.0, true, 24},
        {"1e-310", 1e-310, true, 6},
        // Nearest double, however many digits: 2^53 + 1 is a tie (to even),
        // a little more is not.
        {"9007199254740993", 9007199254740992.0, true, 16},
        {"9007199254740993.00000000000000000000000000001", 9007199254740994.0, true, 46},
        {"0.1", 0.1, true, 3},
    };
    for (const auto& c : cases) expectRead(c, kUntouchedReal, &RecordReader::readReal);
}

TEST(RecordReader, Integers) {
    const ReadCase<int32_t> cases[] = {
        {"42", 42, true, 2},
        {"  -3 ", -3, true, 4},
        {"+7", 7, true, 2},
        {"07", 7, true, 2},
        {"010", 8, true, 3},
        {"0x9", 9, true, 3},
        {"0X1f", 31, true, 4},
        {"0xAbC", 0xabc, true, 5},
        {"-0x10", -16, true, 5},
        {"0", 0, true, 1},
        {"08", 0, true, 1},   // 8 is no octal digit: left unread
        {"0779", 077, true, 3},
        {"12.5", 12, true, 2},
        {"0x1g", 1, true, 3},
        // No digit: 0, and stop.
        {"0x", 0, false, 2},   // the prefix is taken, no digit follows
        {"0xg", 0, false, 2},
        {"-", 0, false, 1},
        {"-x", 0, false, 1},
        {"x", 0, false, 0},
        {"\0"s, 0, false, 0},
        {".5", 0, false, 0},
        // Bytes run out: unchanged, and stop.
        {"", std::nullopt, false, 0},
        {" \t ", std::nullopt, false, 3},
        // Saturation at the 32-bit limits, however many digits.
        {"2147483647", 2147483647, true, 10},
        {"2147483648", 2147483647, true, 10},
        {"-2147483648", std::numeric_limits<int32_t>::min(), true, 11},
        {"-2147483649", std::numeric_limits<int32_t>::min(), true, 11},
        {"99999999999", 2147483647, true, 11},
        {"-99999999999999999999999999999999", std::numeric_limits<int32_t>::min(), true, 33},
        {"0x7fffffff", 2147483647, true, 10},
        {"0x80000000", 2147483647, true, 10},
        {"-0x80000000", std::numeric_limits<int32_t>::min(), true, 11},
        {"0xffffffffffffffffffff", 2147483647, true, 22},
        {"017777777777", 2147483647, true, 12},
        {"020000000000", 2147483647, true, 12},
        {"0000000000000000000000000000001", 1, true, 31},
    };
    for (const auto& c : cases) expectRead(c, kUntouchedInteger, &RecordReader::readInteger);
}

TEST(RecordReader, SkipDiscardsAnyCharacterAndStopsAtTheEnd) {
    const ExactText text("\0"s + "9");
    RecordReader reader(text.first(), text.last());
    reader.skipOne();  // the zero byte, like any other
    int32_t effect = kUntouchedInteger;
    EXPECT_TRUE(reader.readInteger(effect));
    EXPECT_EQ(effect, 9);
    EXPECT_TRUE(reader.running());
    reader.skipOne();
    EXPECT_FALSE(reader.running());
    EXPECT_EQ(reader.position(), text.last());
}

TEST(RecordReader, OnceStoppedNothingChanges) {
    const ExactText text("x 1 2");
    RecordReader reader(text.first(), text.last());
    double real = kUntouchedReal;
    EXPECT_FALSE(reader.readReal(real));
    ASSERT_FALSE(reader.running());
    reader.skipOne();
    reader.skipOne();
    EXPECT_FALSE(reader.readReal(real));
    int32_t integer = kUntouchedInteger;
    EXPECT_FALSE(reader.readInteger(integer));
    EXPECT_EQ(real, kUntouchedReal);
    EXPECT_EQ(integer, kUntouchedInteger);
    EXPECT_EQ(reader.position(), text.first());
}

TEST(RecordReader, LooksAtNothingPastLast) {
    // The bytes after `last` would continue each number; they must not count.
    const struct {
        std::string bytes;
        size_t visible;
        double real;
        size_t consumed;
    } cases[] = {
        {"1.5e7", 4, 1.5, 3},
        {"1.5e+7", 5, 1.5, 3},
        {"125", 2, 12.0, 2},
        {"-5", 1, 0.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        RecordReader reader(c.bytes.data(), c.bytes.data() + c.visible);
        double field = kUntouchedReal;
        EXPECT_TRUE(reader.readReal(field));
        EXPECT_EQ(field, c.real);
        EXPECT_EQ(size_t(reader.position() - c.bytes.data()), c.consumed);
    }
    const std::string octal = "0x7";
    RecordReader reader(octal.data(), octal.data() + 1);
    int32_t effect = kUntouchedInteger;
    EXPECT_TRUE(reader.readInteger(effect));
    EXPECT_EQ(effect, 0);  // a lone "0", not a hex prefix
    EXPECT_TRUE(reader.running());
}

}  // namespace
}  // namespace qor::persist
