// The command line: numbers and matrices as the tool takes them, and the
// combinations it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/qor-filter/options.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {
namespace {

Options parse(std::vector<const char*> args) {
    args.insert(args.begin(), "qor-filter");
    return parseOptions(int(args.size()), args.data());
}

TEST(Options, NumbersAreWholeTextsThatStrtodReads) {
    EXPECT_EQ(parseNumber("2.5", "--divisor"), 2.5);
    EXPECT_EQ(parseNumber("-1e-3", "--divisor"), -1e-3);
    EXPECT_TRUE(std::signbit(parseNumber("-0", "--divisor")));
    EXPECT_TRUE(std::isinf(parseNumber("inf", "--divisor")));
    EXPECT_TRUE(std::isnan(parseNumber("nan", "--divisor")));
    for (const char* bad : {"", " ", "1.2.3", "2,5", "x", "1e", "1e999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseNumber(bad, "--divisor"), UsageError);
    }
}

TEST(Options, AMatrixIsNineNumbersRowByRow) {
    const std::array<double, 9> m = parseMatrix("1 2 3  4 5 6\t7,8,9");
    EXPECT_EQ(m, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_THROW(parseMatrix(""), UsageError);
    EXPECT_THROW(parseMatrix("1 2 3 4 5 6 7 8"), UsageError);
    EXPECT_THROW(parseMatrix("1 2 3 4 5 6 7 8 9 0"), UsageError);
    EXPECT_THROW(parseMatrix("1 2 3 4 5 6 7 8 nine"), UsageError);
}

TEST(Options, ValuesTakeBothFormsAndCommandsComeFirst) {
    const Options a = parse({"--effect=soften", "-j", "3", "in.png", "-o", "out.png", "--max-pixels=100"});
    EXPECT_EQ(a.effect, 1);
    EXPECT_EQ(a.threads, 3);
    EXPECT_EQ(a.maxPixels, 100);
    EXPECT_EQ(a.inputs, (std::vector<std::string>{"in.png"}));
    EXPECT_EQ(a.output, "out.png");

    const Options show = parse({"show", "s.qor"});
    EXPECT_EQ(show.command, Command::kShow);
    EXPECT_EQ(show.showFile, "s.qor");
    EXPECT_EQ(parse({"check", "--effect", "9", "in.png"}).command, Command::kCheck);
    // "show" after another argument is a file name.
    EXPECT_EQ(parse({"-q", "show", "-o", "x.png"}).inputs, (std::vector<std::string>{"show"}));
}

TEST(Options, RefusesWhatDoesNotGoTogether) {
    const std::vector<std::vector<const char*>> bad = {
        {"a.png", "b.png", "-o", "x.png"},
        {"-o", "x.png", "--out-dir", "d"},
        {"--gallery", "g", "--out-dir", "d"},
        {"a.png", "b.png", "--gallery", "g"},
        {"show"},
        {"show", "a", "b"},
        {"check", "a.png", "b.png"},
        {"--panel=yes"},
        {"-o"},
        {"--jobs", "two"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "" : args.front());
        EXPECT_THROW(parse(args), UsageError);
    }
}

}  // namespace
}  // namespace qor::tool
