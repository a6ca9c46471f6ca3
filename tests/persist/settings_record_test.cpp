// The whole record: the texts save writes, what load makes of a record, the
// cut after 128 bytes, every prefix of a record, and a save-then-load sweep.
#include "persist/settings_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "persist/real_format.h"
#include "tests/persist/record_support.h"
#include "tests/support/frames.h"

namespace qor::persist {
namespace {

using filter::FilterInstance;
using testing::bitsOf;
using testing::Record;
using testing::recordOf;
using testing::savedRecord;
using testing::sentinelInstance;
using testing::textOf;

FilterInstance instanceOf(double divisor, int32_t effect, std::initializer_list<double> coefficients) {
    FilterInstance instance = testing::userKernel(coefficients, divisor);
    instance.effect = effect;
    return instance;
}

void expectSameFields(const FilterInstance& actual, const FilterInstance& expected) {
    EXPECT_EQ(bitsOf(actual.divisor), bitsOf(expected.divisor)) << "divisor " << actual.divisor;
    EXPECT_EQ(actual.effect, expected.effect) << "effect";
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bitsOf(actual.coefficients[i]), bitsOf(expected.coefficients[i]))
            << "coefficient " << i << ": " << actual.coefficients[i];
}

TEST(SaveSettings, TextsAndTheZeroBytesAfterThem) {
    const struct {
        FilterInstance instance;
        const char* text;
    } cases[] = {
        {filter::kDefaultInstance, "9 0 0 0 0 0 0 0 0 0 0"},
        {instanceOf(1, 0, {-1, -1, -1, -1, 9, -1, -1, -1, -1}), "1 0 -1 -1 -1 -1 9 -1 -1 -1 -1"},
        {instanceOf(1.0 / 3, 5, {1234567, 0.00001, -2.5, 100000, 1000000, 0.0001, 123.456789, 0.0000000001, -0.5}),
         "0.333333 5 1.23457e+006 1e-005 -2.5 100000 1e+006 0.0001 123.457 1e-010 -0.5"},
        {instanceOf(-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min(),
                    {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), -0.0,
                     5e-324, 0, 0, 0, 0, 0}),
         "-1e+999 -2147483648 1e+999 0 -0 4.94066e-324 0 0 0 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Record record = savedRecord(c.instance);
        const std::string text = textOf(record);
        EXPECT_EQ(text, c.text);
        for (size_t i = text.size(); i < record.size(); ++i) ASSERT_EQ(record[i], 0) << "byte " << i;
    }
}

TEST(SaveSettings, ALongTextIsCutAfterItsHundredTwentyEighthCharacter) {
    // Thirteen characters per real and effect 0: 141 characters in all. The
    // record ends with the space before coefficient 8.
    const double r = -1.23457e-100;
    const FilterInstance longest = instanceOf(r, 0, {r, r, r, r, r, r, r, r, -9.87654e-200});
    const Record record = savedRecord(longest);
    std::string full = "-1.23457e-100 0";
    for (int i = 0; i < 8; ++i) full += " -1.23457e-100";
    full += " ";
    ASSERT_EQ(full.size(), 128u);
    EXPECT_EQ(std::string(record.begin(), record.end()), full);

    FilterInstance loaded = sentinelInstance();
    EXPECT_EQ(testing::loadRecord(loaded, record), 10);
    FilterInstance expected = longest;
    expected.coefficients[8] = sentinelInstance().coefficients[8];
    expectSameFields(loaded, expected);
}

TEST(SaveSettings, ACutThroughTheMiddleOfAFieldKeepsItsFirstCharacters) {
    // Effect 12345 puts the cut inside coefficient 7, after "-1.23457e-".
    // Loading reads -1.23457 (a marker no digit follows is not part of the
    // number); the skip takes the "e" and the lone "-" is read as coefficient
    // 8: characters but no digit, so 0 rather than unchanged.
    const double r = -1.23457e-100;
    const FilterInstance longest = instanceOf(r, 12345, {r, r, r, r, r, r, r, r, r});
    const Record record = savedRecord(longest);
    EXPECT_EQ(std::string(record.end() - 11, record.end()), " -1.23457e-");
    FilterInstance loaded = sentinelInstance();
    EXPECT_EQ(testing::loadRecord(loaded, record), 11);
    FilterInstance expected = longest;
    expected.coefficients[7] = -1.23457;
    expected.coefficients[8] = 0;
    expectSameFields(loaded, expected);
}

// A load-table row: the record text and each field after loading it into
// the sentinel instance (nullopt: the sentinel's value stays).
struct LoadCase {
    std::string text;
    std::optional<double> divisor;
    std::optional<int32_t> effect;
    std::vector<std::optional<double>> coefficients;  // missing ones stay
    int stored;
};

TEST(LoadSettings, RecordsAsTabled) {
    using std::nullopt;
    const double kInf = std::numeric_limits<double>::infinity();
    const LoadCase cases[] = {
        {"", nullopt, nullopt, {}, 0},
        {"2 3", 2, 3, {}, 2},
        {"9 0 1 2 3 4 5 6 7 8 9", 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9,0,1,2,3,4,5,6,7,8,9", 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9\r\n0\n\n1\t\t2 \v3  4\f 5   6 7 8 9", 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 07 1 2 3 4 5 6 7 8 9", 9, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 010 1 2 3 4 5 6 7 8 9", 9, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 0x9 1 2 3 4 5 6 7 8 9", 9, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 0X9 1 2 3 4 5 6 7 8 9", 9, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 -3 1 2 3 4 5 6 7 8 9", 9, -3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 08 1 2 3 4 5 6 7 8 9", 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 x 1 1 1 1 1 1 1 1 1", 9, 0, {}, 2},
        {"9 0 - 1 1 1 1 1 1 1 1", 9, 0, {0}, 3},
        {"1e 0 1 1 1 1 1 1 1 1 1", 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 11},
        {"1e999 0", kInf, 0, {}, 2},
        {"-1e999 0", -kInf, 0, {}, 2},
        {"1e-999 0", 0.0, 0, {}, 2},
        {"9 99999999999 1", 9, 2147483647, {1}, 3},
        {"9 -99999999999 1", 9, std::numeric_limits<int32_t>::min(), {1}, 3},
        // A record of the saved form, numbers in exponent form of either width.
        {"0.333333 5 1.23457e+006 1e-005 -2.5 100000 1e+006 0.0001 123.457 1e-010 -0.5", 0.333333, 5,
         {1.23457e6, 1e-5, -2.5, 1e5, 1e6, 1e-4, 123.457, 1e-10, -0.5}, 11},
        {"0.333333 5 1.23457e+06 1e-05 -2.5", 0.333333, 5, {1.23457e6, 1e-5, -2.5}, 5},
        // A zero byte in the effect's place reads as no digit: 0, and stop.
        {"9", 9, 0, {}, 2},
        // A zero byte after the divisor, then an effect: the skip takes the
        // zero byte, and the reading goes on.
        {std::string("9\0" "5 1", 5), 9, 5, {1}, 3},
        // The separator may be any character, a digit too.
        {"9 2 1 2 3 4 5 6 7 8 9 ", 9, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 2 1 2 3 4 5 6 7 8 9 x", 9, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"9 2x1y2z3", 9, 2, {1, 2, 3}, 5},
        {"9 2 1.5.5", 9, 2, {1.5, 5}, 4},
        {"9 1 e 1", 9, 1, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("record \"" + c.text + "\"");
        FilterInstance expected = sentinelInstance();
        if (c.divisor) expected.divisor = *c.divisor;
        if (c.effect) expected.effect = *c.effect;
        for (size_t i = 0; i < c.coefficients.size(); ++i)
            if (c.coefficients[i]) expected.coefficients[i] = *c.coefficients[i];
        FilterInstance loaded = sentinelInstance();
        EXPECT_EQ(testing::loadRecord(loaded, recordOf(c.text)), c.stored);
        expectSameFields(loaded, expected);
    }
}

TEST(LoadSettings, AFullRecordWithoutZeroByteLoadsUpToItsLastByte) {
    // 128 characters, the last field's digits running up to the 128th byte.
    std::string text = "1 2";
    for (int i = 0; i < 8; ++i) text += " 3";
    text += " ";
    text += std::string(128 - text.size(), '4');
    ASSERT_EQ(text.size(), 128u);
    FilterInstance loaded = sentinelInstance();
    EXPECT_EQ(testing::loadRecord(loaded, recordOf(text)), 11);
    EXPECT_EQ(loaded.coefficients[8], std::strtod(text.substr(20).c_str(), nullptr));
    EXPECT_EQ(loaded.coefficients[7], 3);
}

void setField(FilterInstance& instance, int index, double value) {
    if (index == 0) instance.divisor = value;
    else if (index == 1) instance.effect = int32_t(value);
    else instance.coefficients[index - 2] = value;
}

// The bits of field `index` (the effect's value widened), so -0 tells.
uint64_t fieldBits(const FilterInstance& instance, int index) {
    return index == 0   ? bitsOf(instance.divisor)
           : index == 1 ? uint64_t(int64_t(instance.effect))
                        : bitsOf(instance.coefficients[index - 2]);
}

// Where each field of a saved text ends: its separator, or the text's end.
std::vector<size_t> fieldEnds(const std::string& text) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ') ends.push_back(i);
    ends.push_back(text.size());
    return ends;
}

// What holds for any record cut after n characters of the saved `text`,
// whatever the cut field gives: with w the fields whose text is whole,
// those load as in `whole`; `stored` is w, w + 1 or w + 2 (the cut field,
// and at most the one after it); and every field from `stored` on, and from
// w + 2 on, keeps the sentinel's value.
void expectCutProperties(const std::string& text, size_t n, const FilterInstance& whole,
                         const FilterInstance& loaded, int stored) {
    const std::vector<size_t> ends = fieldEnds(text);
    ASSERT_EQ(ends.size(), size_t(kRecordFields)) << text;
    int wholeFields = 0;
    while (wholeFields < kRecordFields && ends[size_t(wholeFields)] <= n) ++wholeFields;
    EXPECT_GE(stored, wholeFields);
    EXPECT_LE(stored, std::min(wholeFields + 2, kRecordFields));
    const FilterInstance sentinel = sentinelInstance();
    for (int f = 0; f < kRecordFields; ++f) {
        SCOPED_TRACE("field " + std::to_string(f));
        if (f < wholeFields) {
            EXPECT_EQ(fieldBits(loaded, f), fieldBits(whole, f));
        }
        if (f >= stored || f >= wholeFields + 2) {
            EXPECT_EQ(fieldBits(loaded, f), fieldBits(sentinel, f));
        }
    }
}

// The fields a cut record sets, by index; the others keep the sentinel's.
struct CutCase {
    size_t n;
    std::vector<std::pair<int, double>> fields;
    int stored;
};

void expectCuts(const FilterInstance& instance, const CutCase* first, const CutCase* last) {
    const std::string text = textOf(savedRecord(instance));
    for (const CutCase* c = first; c != last; ++c) {
        SCOPED_TRACE("\"" + text.substr(0, c->n) + "\"");
        FilterInstance expected = sentinelInstance();
        for (const auto& [index, value] : c->fields) setField(expected, index, value);
        FilterInstance loaded = sentinelInstance();
        EXPECT_EQ(testing::loadRecord(loaded, recordOf(text.substr(0, c->n))), c->stored);
        expectSameFields(loaded, expected);
    }
}

TEST(LoadSettings, RecordsCutAtTheseCharactersLoadAsTabled) {
    // "0.333333 5 1.23457e+006 1e-005 -2.5 100000 1e+006 0.0001 123.457 1e-010 -0.5"
    const FilterInstance plain =
        instanceOf(1.0 / 3, 5, {1234567, 0.00001, -2.5, 100000, 1000000, 0.0001, 123.456789, 1e-10, -0.5});
    const CutCase plainCuts[] = {
        {0, {}, 0},
        // The skip after the divisor takes the first zero byte; the effect's
        // read meets the next one: no digit, so 0.
        {1, {{0, 0}, {1, 0}}, 2},
        {5, {{0, 0.333}, {1, 0}}, 2},
        {9, {{0, 0.333333}, {1, 0}}, 2},
        // A zero byte cannot start a real: coefficient 0 keeps its value.
        {10, {{0, 0.333333}, {1, 5}}, 2},
        {11, {{0, 0.333333}, {1, 5}}, 2},
        {12, {{0, 0.333333}, {1, 5}, {2, 1}}, 3},
        {18, {{0, 0.333333}, {1, 5}, {2, 1.23457}}, 3},
        // A marker without digits is left unread, then skipped.
        {19, {{0, 0.333333}, {1, 5}, {2, 1.23457}}, 3},
        // ... and the sign after it is the next field: no digit, so 0.
        {20, {{0, 0.333333}, {1, 5}, {2, 1.23457}, {3, 0}}, 4},
        {21, {{0, 0.333333}, {1, 5}, {2, 1.23457}}, 3},
        {23, {{0, 0.333333}, {1, 5}, {2, 1234570}}, 3},
        {31, {{0, 0.333333}, {1, 5}, {2, 1234570}, {3, 1e-5}}, 4},
        {32, {{0, 0.333333}, {1, 5}, {2, 1234570}, {3, 1e-5}, {4, 0}}, 5},
        {34, {{0, 0.333333}, {1, 5}, {2, 1234570}, {3, 1e-5}, {4, -2}}, 5},
        {73, {{0, 0.333333}, {1, 5}, {2, 1234570}, {3, 1e-5}, {4, -2.5}, {5, 1e5}, {6, 1e6}, {7, 1e-4},
              {8, 123.457}, {9, 1e-10}, {10, 0}}, 11},
        {75, {{0, 0.333333}, {1, 5}, {2, 1234570}, {3, 1e-5}, {4, -2.5}, {5, 1e5}, {6, 1e6}, {7, 1e-4},
              {8, 123.457}, {9, 1e-10}, {10, -0.0}}, 11},
        {76, {{0, 0.333333}, {1, 5}, {2, 1234570}, {3, 1e-5}, {4, -2.5}, {5, 1e5}, {6, 1e6}, {7, 1e-4},
              {8, 123.457}, {9, 1e-10}, {10, -0.5}}, 11},
    };
    expectCuts(plain, std::begin(plainCuts), std::end(plainCuts));

    // "-1.5e-300 -2147483647 -0 7 1e+300 -123456 0.000123 9.5 -1 2 3e-007"
    const FilterInstance signs =
        instanceOf(-1.5e-300, -2147483647, {-0.0, 7, 1e300, -123456, 0.000123, 9.5, -1, 2, 3e-7});
    const CutCase signCuts[] = {
        // A lone "-" stores 0 and stops the reader: the effect is untouched.
        {1, {{0, 0}}, 1},
        {4, {{0, -1.5}, {1, 0}}, 2},
        {6, {{0, -1.5}, {1, 0}}, 2},
        {7, {{0, -1.5e-3}, {1, 0}}, 2},
        // A lone "-" as the effect: no digit, so 0.
        {11, {{0, -1.5e-300}, {1, 0}}, 2},
        {15, {{0, -1.5e-300}, {1, -2147}}, 2},
        {21, {{0, -1.5e-300}, {1, -2147483647}}, 2},
        {24, {{0, -1.5e-300}, {1, -2147483647}, {2, -0.0}}, 3},
    };
    expectCuts(signs, std::begin(signCuts), std::end(signCuts));
}

TEST(LoadSettings, EveryPrefixOfARecordKeepsItsWholeFieldsAndTouchesNoneBeyondTheCut) {
    const FilterInstance instances[] = {
        instanceOf(1.0 / 3, 5, {1234567, 0.00001, -2.5, 100000, 1000000, 0.0001, 123.456789, 1e-10, -0.5}),
        instanceOf(-1.5e-300, -2147483647, {-0.0, 7, 1e300, -123456, 0.000123, 9.5, -1, 2, 3e-7}),
    };
    for (const FilterInstance& instance : instances) {
        const std::string text = textOf(savedRecord(instance));
        FilterInstance whole = sentinelInstance();
        ASSERT_EQ(testing::loadRecord(whole, recordOf(text)), kRecordFields);
        for (size_t n = 0; n <= text.size(); ++n) {
            SCOPED_TRACE("first " + std::to_string(n) + " characters of \"" + text + "\"");
            FilterInstance loaded = sentinelInstance();
            const int stored = testing::loadRecord(loaded, recordOf(text.substr(0, n)));
            expectCutProperties(text, n, whole, loaded, stored);
            if (HasFailure()) return;
        }
    }
}

// The text of one real, as formatReal writes it.
std::string realText(double value) {
    char text[kMaxRealText];
    return std::string(text, size_t(formatReal(value, text)));
}

TEST(SaveThenLoad, KeepsSixDigitsAndTheIntegerExactly) {
    std::mt19937_64 random(99);
    std::uniform_int_distribution<int32_t> effects(std::numeric_limits<int32_t>::min());
    std::uniform_int_distribution<int> small(-99999, 99999);
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds: bit patterns of every magnitude, whose texts are too long
        // for all eleven fields; even rounds: short values that all fit.
        auto value = [&] { return round % 2 ? testing::doubleOf(random()) : small(random) / 64.0; };
        FilterInstance instance;
        instance.divisor = value();
        instance.effect = round % 2 ? effects(random) : small(random);
        for (double& c : instance.coefficients) c = value();

        // The whole text, as it would be without the record's end.
        std::string text = realText(instance.divisor) + " " + std::to_string(instance.effect);
        for (double c : instance.coefficients) text += " " + realText(c);
        FilterInstance kept = instance;
        kept.divisor = std::strtod(realText(instance.divisor).c_str(), nullptr);
        for (double& c : kept.coefficients) c = std::strtod(realText(c).c_str(), nullptr);

        FilterInstance loaded = sentinelInstance();
        const Record record = savedRecord(instance);
        SCOPED_TRACE(textOf(record));
        const int stored = testing::loadRecord(loaded, record);
        if (text.size() > 128) {
            EXPECT_EQ(std::string(record.begin(), record.end()), text.substr(0, 128));
            expectCutProperties(text, 128, kept, loaded, stored);
        } else {
            EXPECT_EQ(stored, kRecordFields);
            expectSameFields(loaded, kept);
            // Saving what was loaded and loading it again changes nothing
            // more. (Not so for a cut record: "4.82305e-22", cut from
            // e-220, is saved again as "4.82305e-022" and cut to e-02.)
            FilterInstance again = loaded;
            testing::loadRecord(again, savedRecord(loaded));
            expectSameFields(again, loaded);
        }
        if (HasFailure()) return;
    }
}

TEST(SaveThenLoad, TheTabledInstancesComeBackExactly) {
    for (const FilterInstance& instance :
         {filter::kDefaultInstance, instanceOf(1, 0, {-1, -1, -1, -1, 9, -1, -1, -1, -1})}) {
        FilterInstance loaded = sentinelInstance();
        testing::loadRecord(loaded, savedRecord(instance));
        expectSameFields(loaded, instance);
    }
}

}  // namespace
}  // namespace qor::persist
