// Records every build must write and read alike: the committed vectors
// (vectors/records.txt, compiled in) give instances as bit patterns, the 128
// bytes save writes for each, and the instance that loading those bytes makes
// of the sentinel instance. A record saved by one build thus loads the same
// in every other.
//
// To rewrite the file after a deliberate change of the record's form, run
// the test with QOR_WRITE_RECORD_VECTORS set to the file's path.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "record_vectors.h"
#include "tests/persist/record_support.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;

std::string hexOf(const FilterInstance& instance) {
    char text[32];
    std::string out;
    // The cast to uint32_t writes a negative effect as its eight two's complement digits, so -1
    // becomes ffffffff. The longest piece is 16 + 1 + 8 characters plus the zero byte, 26 of the
    // 32.
    std::snprintf(text, sizeof text, "%016" PRIx64 " %08" PRIx32, bitsOf(instance.divisor), uint32_t(instance.effect));
    out += text;
    for (double c : instance.coefficients) {
        std::snprintf(text, sizeof text, " %016" PRIx64, bitsOf(c));
        out += text;
    }
    return out;
}

std::string hexOf(const Record& record) {
    std::string out;
    char text[3];
    for (uint8_t byte : record) {
        std::snprintf(text, sizeof text, "%02x", byte);
        out += text;
    }
    return out;
}

// Reads the words in the order hexOf writes them. Going through bit patterns brings back -0,
// infinities and NaN payloads, which a decimal text could lose.
FilterInstance instanceFromHex(const std::string& hex) {
    std::istringstream in(hex);
    std::string word;
    FilterInstance instance{};
    in >> word;
    instance.divisor = doubleOf(std::strtoull(word.c_str(), nullptr, 16));
    in >> word;
    instance.effect = int32_t(uint32_t(std::strtoul(word.c_str(), nullptr, 16)));
    for (double& c : instance.coefficients) {
        in >> word;
        c = doubleOf(std::strtoull(word.c_str(), nullptr, 16));
    }
    // A missing word sets the fail state, so this one check after the loop covers all eleven
    // reads. Words beyond the eleventh go unnoticed.
    EXPECT_FALSE(in.fail()) << hex;
    return instance;
}

Record recordFromHex(const std::string& hex) {
    EXPECT_EQ(hex.size(), 256u) << hex;
    Record record{};
    // The second condition needs both digits of a pair to be there, so a text of the wrong length
    // fails the check above without substr throwing. Bytes not given stay zero.
    for (size_t i = 0; i < record.size() && 2 * i + 1 < hex.size(); ++i)
        record[i] = uint8_t(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    return record;
}

struct Vector {
    std::string instance, record, loaded;
};

// An "instance" line opens a new vector, and the "record" and "loaded" lines after it fill that
// same one. Either of them ahead of the first "instance" line is reported as unknown.
std::vector<Vector> committedVectors() {
    std::vector<Vector> vectors;
    std::istringstream in(kRecordVectors);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "instance") vectors.push_back({value, "", ""});
        else if (!vectors.empty() && key == "record") vectors.back().record = value;
        else if (!vectors.empty() && key == "loaded") vectors.back().loaded = value;
        else ADD_FAILURE() << "unknown line: " << line;
    }
    return vectors;
}

// The instances the file was written from: the tabled ones, each special
// value, texts that overrun the record, and seeded random ones.
std::vector<FilterInstance> vectorInstances() {
    using limits = std::numeric_limits<double>;
    std::vector<FilterInstance> out;
    auto add = [&](double divisor, int32_t effect, std::initializer_list<double> cs) {
        FilterInstance f{};
        f.divisor = divisor;
        f.effect = effect;
        int i = 0;
        // Coefficients not listed stay 0. Nothing checks the count, so a row may list at most
        // nine.
        for (double c : cs) f.coefficients[i++] = c;
        out.push_back(f);
    };
    out.push_back(filter::kDefaultInstance);
    add(1, 0, {-1, -1, -1, -1, 9, -1, -1, -1, -1});
    add(1.0 / 3, 5, {1234567, 0.00001, -2.5, 100000, 1000000, 0.0001, 123.456789, 0.0000000001, -0.5});
    add(limits::infinity(), 9, {-limits::infinity(), limits::quiet_NaN(), -0.0, limits::denorm_min(),
                                limits::min(), limits::max(), -limits::max(), 1234565, 0.1234565});
    // These values sit where six digits round over or the form of the text changes: 999999.5 lies
    // halfway between 999999 and 1000000, and the latter is written as 1e+006.
    add(999999.5, std::numeric_limits<int32_t>::max(), {9.999995e-5, 99999.95, 123456.5, 1e-5, 1e6, 1e-4, 1e5, 0, 0});
    add(-1.23456e-100, 0, {-1.23456e-100, -2e-300, -3.5e-200, -9.99999e-99, -1.00001e-101, -4.2e-142,
                           -5.55555e-155, -6.6e-166, -7.77e-177});
    // With the lowest effect this text has 132 characters, so the record loses the final "-177"
    // and ends in "-7.77e". The row above, with effect 0 and -2e-300, comes to 120 and fits whole.
    add(-1.23456e-100, std::numeric_limits<int32_t>::min(), {-1.23456e-100, -2.5e-300, -3.5e-200, -9.99999e-99,
                                                             -1.00001e-101, -4.2e-142, -5.55555e-155, -6.6e-166,
                                                             -7.77e-177});
    // The standard fixes this engine's sequence for a given seed, but not the results of its
    // distributions, so the values below are made from raw draws. Adding or reordering a draw
    // changes every instance after it.
    std::mt19937_64 random(1994);
    for (int i = 0; i < 40; ++i) {
        FilterInstance f{};
        f.divisor = doubleOf(random());
        f.effect = int32_t(uint32_t(random()));
        // Odd rounds take any bit pattern, NaN and infinity included. Even rounds take k / 4096
        // with k from -1000000 to 1000000, thus exact values up to 244.140625 in size.
        for (double& c : f.coefficients) c = i % 2 ? doubleOf(random()) : double(int64_t(random() % 2000001) - 1000000) / 4096;
        out.push_back(f);
    }
    return out;
}

// Loading starts from the sentinel instance, so a field the cut record no longer reaches shows the
// sentinel's bits in the "loaded" text.
Vector vectorFor(const FilterInstance& instance) {
    const Record record = savedRecord(instance);
    FilterInstance loaded = sentinelInstance();
    loadRecord(loaded, record);
    return {hexOf(instance), hexOf(record), hexOf(loaded)};
}

void writeVectors(const char* path) {
    // Binary mode keeps each line end a single "\n" on every platform, so the file comes out with
    // the same bytes wherever it is written.
    std::ofstream out(path, std::ios::binary);
    out << "# Settings records every build must write and read alike.\n"
           "# instance: divisor, effect, coefficients 0 to 8, as hex bit patterns.\n"
           "# record:   the 128 bytes save writes for it, in hex.\n"
           "# loaded:   the instance after loading the record into divisor -7777.5,\n"
           "#           effect 77777, coefficient i = 7000.25 + i.\n";
    for (const FilterInstance& instance : vectorInstances()) {
        const Vector v = vectorFor(instance);
        out << "\ninstance " << v.instance << "\nrecord " << v.record << "\nloaded " << v.loaded << "\n";
    }
}

TEST(RecordVectors, EveryBuildWritesAndReadsTheCommittedRecords) {
    // A run that writes the file compares nothing. The vectors tested are the ones compiled in, so
    // the new file counts only after a rebuild.
    if (const char* path = std::getenv("QOR_WRITE_RECORD_VECTORS")) {
        writeVectors(path);
        GTEST_SKIP() << "wrote " << path;
    }
    const std::vector<Vector> vectors = committedVectors();
    // Without this an empty or unreadable table would pass, as the loop would check nothing.
    ASSERT_FALSE(vectors.empty());
    for (const Vector& v : vectors) {
        SCOPED_TRACE("instance " + v.instance);
        const FilterInstance instance = instanceFromHex(v.instance);
        EXPECT_EQ(hexOf(savedRecord(instance)), v.record);
        FilterInstance loaded = sentinelInstance();
        // Loads the committed bytes, not the ones just saved, so a difference in save does not
        // also show up as one in load.
        loadRecord(loaded, recordFromHex(v.record));
        EXPECT_EQ(hexOf(loaded), v.loaded);
    }
}

}  // namespace
}  // namespace qor::testing
