// The command line: numbers and matrices as the tool takes them, the
// habits of GNU tools through the built tool, the combinations it refuses
// (exit 2), and the man page and completion script the build makes from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/option_values.h"
#include "tools/qor-filter/options.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {
namespace {

using testing::runTool;
using testing::fileBytes;
using testing::ScratchDir;
namespace fs = std::filesystem;

// Puts the program name in front because parseOptions takes argc and argv as main does, with the
// program at index 0. The tests that call it list just what a user types after the name, and a
// UsageError from the parser passes straight through to them.
Options parse(std::vector<const char*> args) {
    args.insert(args.begin(), "qor-filter");
    return parseOptions(int(args.size()), args.data());
}

TEST(Options, NumbersAreWholeTextsThatStrtodReads) {
    EXPECT_EQ(parseNumber("2.5", "--divisor"), 2.5);
    EXPECT_EQ(parseNumber("-1e-3", "--divisor"), -1e-3);
    // -0 compares equal to 0, so the sign bit is what shows that the sign survived.
    EXPECT_TRUE(std::signbit(parseNumber("-0", "--divisor")));
    EXPECT_TRUE(std::isinf(parseNumber("inf", "--divisor")));
    // NaN is unequal to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(parseNumber("nan", "--divisor")));
    // strtod alone would accept several of these by reading a prefix: 1.2 of "1.2.3", 2 of "2,5"
    // and 1 of "1e". Refusing them depends on checking that the whole text was used. "1e999" is
    // well formed but overflows a double.
    for (const char* bad : {"", " ", "1.2.3", "2,5", "x", "1e", "1e999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseNumber(bad, "--divisor"), UsageError);
    }
}

TEST(Options, AMatrixIsNineNumbersRowByRow) {
    // Two spaces, a tab and bare commas all separate numbers, and the result keeps the order in
    // which they were typed.
    const std::array<double, 9> m = parseMatrix("1 2 3  4 5 6\t7,8,9");
    EXPECT_EQ(m, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A wrong count is refused in both directions, so a tenth number is an error and not ignored.
    // The last case has nine words, and its final word is not a number.
    EXPECT_THROW(parseMatrix(""), UsageError);
    EXPECT_THROW(parseMatrix("1 2 3 4 5 6 7 8"), UsageError);
    EXPECT_THROW(parseMatrix("1 2 3 4 5 6 7 8 9 0"), UsageError);
    EXPECT_THROW(parseMatrix("1 2 3 4 5 6 7 8 nine"), UsageError);
}

TEST(Options, ValuesTakeBothFormsAndCommandsComeFirst) {
    // Mixes "--name=value", "--name value" and "-x value", and places options after the input, so
    // the parser must not stop at the first plain word. The effect name "soften" comes back as
    // number 1.
    const Options a = parse({"--effect=soften", "-j", "3", "in.png", "-o", "out.png", "--max-pixels=100"});
    EXPECT_EQ(a.effect, 1);
    EXPECT_EQ(a.threads, 3);
    EXPECT_EQ(a.maxPixels, 100);
    EXPECT_EQ(a.inputs, (std::vector<std::string>{"in.png"}));
    EXPECT_EQ(a.output, "out.png");

    const Options show = parse({"show", "s.qor"});
    EXPECT_EQ(show.command, Command::kShow);
    EXPECT_EQ(show.showFile, "s.qor");
    // An effect may also be given by number, and the subcommand keeps its own options and input
    // after it.
    EXPECT_EQ(parse({"check", "--effect", "9", "in.png"}).command, Command::kCheck);
    // A file named like a subcommand is given after "--" (or as ./show).
    EXPECT_EQ(parse({"-q", "-o", "x.png", "--", "show"}).inputs, (std::vector<std::string>{"show"}));
}

TEST(Options, RefusesWhatDoesNotGoTogether) {
    // Covers several inputs for one output, two destinations at once, too few or too many files
    // for a subcommand, a value where none belongs, a missing or non-numeric value, and options a
    // subcommand does not take. The clash of a matrix or divisor with another effect appears in
    // both orders, so the check cannot depend on which option came first.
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
        {"--effect", "sharpen", "--matrix", "1 1 1 1 1 1 1 1 1"},
        {"--divisor", "2", "--effect", "median"},
        {"check", "-o", "x.png"},
    };
    for (const auto& args : bad) {
        // Calling front() on an empty vector is undefined, hence the test for an empty list.
        SCOPED_TRACE(args.empty() ? "" : args.front());
        EXPECT_THROW(parse(args), UsageError);
    }
}

TEST(Options, TheToolTakesTheUsualForms) {
    ScratchDir dir;
    testing::writeFixture(dir / "in.png", testing::randomToolImage(9, 7, 3));
    // These go through the built program, and each form writes its own file so that the check at
    // the end can tell them apart. In "-qo" the last letter of the bundle takes the next word as
    // its value; in "-qj2" the value is stuck to the bundle.
    const std::vector<std::vector<std::string>> forms = {
        {"-qo", "a.png", "in.png"},
        {"-j8", "in.png", "--output=b.png"},
        {"-qj2", "--effect=soften", "in.png", "-o", "c.png"},
        {"--effect", "matrix", "--matrix", "0 0 0 0 1 0 0 0 0", "--divisor=1", "in.png", "-o", "d.png"},
        {"-o", "e.png", "--", "in.png"},
    };
    for (const auto& args : forms) {
        // Reading args[1] relies on each form having at least two words; keep that when adding
        // one.
        SCOPED_TRACE(args.front() + " " + args[1]);
        const testing::ToolRun run = runTool(args, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // Exit status 0 does not prove that a picture was written, so the files are looked for as
    // well.
    for (const char* written : {"a.png", "b.png", "c.png", "d.png", "e.png"}) EXPECT_TRUE(fs::exists(dir / written));
}

TEST(Options, MistakesOnTheCommandLineExitWithTwoAndNameTheOption) {
    ScratchDir dir;
    // The message is the start of the expected error text after the "qor-filter: " prefix, which
    // the loop adds.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The wording depends on the mistake: a missing value for "-o" is reported under the long
    // name, while "-j 0" is repeated as typed, as is the number in "--effect 9". "--out-dir" is
    // unknown after "check" because that subcommand accepts a smaller set of options.
    const Case cases[] = {
        {{"--effect", "sharpen", "--matrix", "0 0 0 0 1 0 0 0 0"}, "--effect sharpen: --matrix and --divisor"},
        {{"--effect", "9", "--divisor", "2"}, "--effect 9: --matrix and --divisor"},
        {{"--blur"}, "--blur: unknown option"},
        {{"-x"}, "-x: unknown option"},
        {{"-o"}, "--output: needs a value"},
        {{"--panel=yes"}, "--panel: takes no value"},
        {{"check", "--out-dir", "d"}, "--out-dir: unknown option"},
        {{"show", "a.qor", "b.qor"}, "show: needs exactly one settings file"},
        {{"-j", "0"}, "-j 0: not a whole number of at least 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const testing::ToolRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 can match at the very start and nowhere else, so this is a
        // starts-with test and the rest of the line is free to vary.
        EXPECT_EQ(run.err.rfind(std::string("qor-filter: ") + c.message, 0), 0u) << run.err;
        // Exactly one newline means one line of error, without a usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(Options, HelpAndVersionPrintOnStdoutAndSucceed) {
    ScratchDir dir;
    const testing::ToolRun help = runTool({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qor-filter ", 0), 0u) << help.out;
    for (const char* option : {"-o, --output FILE", "--effect NAME", "-j, --jobs N", "check", "show"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const testing::ToolRun check = runTool({"check", "--help"}, dir.path());
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out.rfind("Usage: qor-filter check ", 0), 0u) << check.out;
    // The help of a subcommand must leave out options that the subcommand refuses.
    EXPECT_EQ(check.out.find("--out-dir"), std::string::npos) << check.out;

    const testing::ToolRun version = runTool({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    // Compares all of stdout, so anything printed besides the version line and its newline fails.
    EXPECT_EQ(version.out, std::string(kVersionText) + "\n");
    EXPECT_EQ(version.out.rfind("qor-filter ", 0), 0u);
}

// The man page and the completion script are looked up relative to the folder of the built tool,
// whose path is compiled in as QOR_FILTER_PATH.
const fs::path kBuildDir = fs::path(QOR_FILTER_PATH).parent_path();

TEST(Options, TheBuildMakesTheManPageFromTheHelp) {
    const std::string page = fileBytes(kBuildDir / "man/man1/qor-filter.1");
    // Stops here on a missing or empty page, since the searches below would then all fail and hide
    // the cause.
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find(".TH QOR-FILTER \"1\""), std::string::npos);
    EXPECT_NE(page.find(".SH EXAMPLES"), std::string::npos);
    // Every long option the help lists is in the page (help2man writes "-"
    // as "\-").
    ScratchDir dir;
    std::istringstream help(runTool({"--help"}, dir.path()).out);
    int options = 0;
    for (std::string line; std::getline(help, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        // Reading with >> skips the indentation, so this keeps lines whose first word starts with
        // a dash. A blank line leaves the word empty and is dropped too.
        if (word.rfind("-", 0) != 0) continue;
        // Walks past the short form: "-o, --output FILE" gives "-o," first and then "--output". If
        // the line runs out of words, the last one read stays in place and the next test drops the
        // line.
        while (word.rfind("--", 0) != 0 && words >> word) {}
        if (word.rfind("--", 0) != 0) continue;
        std::string escaped;
        // Every hyphen is escaped, not just the leading ones: "--max-pixels" is searched for as
        // "\-\-max\-pixels".
        for (char c : word) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(escaped), std::string::npos) << word;
        ++options;
    }
    // Without a floor the test would pass if the layout of the help changed and the loop found no
    // options at all.
    EXPECT_GT(options, 10);
}

TEST(Options, EveryOptionTheReadmeShowsIsOneTheToolTakes) {
    const std::string readme = fileBytes(QOR_README_PATH);
    // The second search starts one past the first so that it does not find the same heading again.
    // If this is the last section, end is npos and the huge length is clipped by substr to the end
    // of the text.
    const size_t begin = readme.find("\n## qor-filter\n"), end = readme.find("\n## ", begin + 1);
    ASSERT_NE(begin, std::string::npos);
    std::istringstream section(readme.substr(begin, end - begin));
    // Options in code spans that start with one ("`--force`", "`-j N`"), and
    // those after "qor-filter " on a line (the examples).
    std::set<std::string> shown;
    const auto take = [&shown](const std::string& text) {
        std::istringstream words(text);
        for (std::string w; words >> w;) {
            // Cuts off values and punctuation: "--effect=soften" leaves "--effect", and
            // "--force`," leaves "--force".
            w = w.substr(0, w.find_first_of("=`),"));
            // Drops ordinary words and a lone "-". The size test also makes the reads of w[0] and
            // w[1] valid.
            if (w.size() < 2 || w[0] != '-') continue;
            if (w[1] == '-') {
                // Asking for a final letter skips a bare "--". The cast is needed because isalpha
                // is undefined for negative char values.
                if (std::isalpha(static_cast<unsigned char>(w.back()))) shown.insert(w);
                continue;
            }
            // Short flags, bundled or with a value stuck on ("-qo", "-j8").
            for (size_t i = 1; i < w.size() && std::isalpha(static_cast<unsigned char>(w[i])); ++i)
                shown.insert(std::string("-") + w[i]);
        }
    };
    for (std::string line; std::getline(section, line);) {
        // Starts at the program name, so dashes in the prose before it are not read as options.
        if (const size_t tool = line.find("qor-filter "); tool != std::string::npos) take(line.substr(tool));
        for (size_t tick = line.find("`-"); tick != std::string::npos; tick = line.find("`-", tick + 1))
            take(line.substr(tick + 1, line.find('`', tick + 1) - tick - 1));
    }
    ScratchDir dir;
    const std::string help = runTool({"--help"}, dir.path()).out;
    // Guards against a change in the README's layout that would leave almost nothing to compare.
    EXPECT_GT(shown.size(), 15u);
    for (const std::string& option : shown) {
        const bool isLong = option.rfind("--", 0) == 0;
        // The characters around the name stop partial matches: without the closing space, "--out"
        // would be found inside "--out-dir". Short flags are expected as the help prints them,
        // followed by a comma.
        EXPECT_NE(help.find(isLong ? " " + option + " " : " " + option + ", "), std::string::npos) << option;
    }
}

// What the generated completion offers for the words typed so far (the
// last one being completed), run in a plain bash.
std::vector<std::string> completions(const std::vector<std::string>& words, const fs::path& cwd) {
    // Bash puts the command itself at index 0 of COMP_WORDS, so the last typed word has index
    // words.size(), which is the COMP_CWORD set below. The single quotes keep an empty word as an
    // element of its own; a word must not contain a single quote.
    std::string array = "qor-filter";
    for (const std::string& w : words) array += " '" + w + "'";
    // Does by hand what bash does on Tab: load the script, fill in the typed words, call the
    // completion function, then print its candidates one to a line.
    const std::string script = "source '" + (kBuildDir / "completions/qor-filter").string() +
                               "'\nCOMP_WORDS=(" + array + ")\nCOMP_CWORD=" + std::to_string(words.size()) +
                               "\n_qor_filter\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // The script and its output get a folder of their own, so that they do not turn up among the
    // file names offered from cwd.
    ScratchDir io;
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before bash reads it.
    std::ofstream(io / "complete.sh") << script;
    const std::string command = "cd '" + cwd.string() + "' && bash --norc '" + (io / "complete.sh").string() +
                                "' > '" + (io / "out").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::istringstream out(fileBytes(io / "out"));
    std::vector<std::string> found;
    // With no candidates, printf still prints one blank line; dropping it makes "nothing offered"
    // an empty list.
    for (std::string line; std::getline(out, line);)
        if (!line.empty()) found.push_back(line);
    // The result is sorted, so the expected lists in the test must be in byte order.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Options, TheBuildMakesACompletionForOptionsAndEffectNames) {
    ScratchDir dir;
    // A folder and a file that both start with "f" tell completion of folders from completion of
    // any path.
    fs::create_directory(dir / "frames");
    std::ofstream(dir / "fa.png") << "x";
    using Words = std::vector<std::string>;
    // The "=" stands as a word of its own because bash by default splits the line there:
    // "--effect=h" arrives as three words. An empty last word, as after "-j", means that Tab was
    // pressed before anything was typed.
    const struct {
        Words typed;
        Words offered;
    } cases[] = {
        {{"--effect", "s"}, {"sharpen", "soften"}},
        {{"--effect", "=", "h"}, {"hor.edges"}},
        {{"-o", "-", "--format", "p"}, {"pam", "png", "ppm"}},
        {{"-q", "--ma"}, {"--matrix", "--max-pixels"}},
        {{"--out-"}, {"--out-dir"}},
        {{"--out-dir", "f"}, {"frames"}},
        {{"-o", "f"}, {"fa.png", "frames"}},
        {{"ch"}, {"check"}},
        {{"check", "--o"}, {}},
        {{"check", "--e"}, {"--effect"}},
        {{"show", "--"}, {"--help", "--module"}},
        {{"-j", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.back());
        EXPECT_EQ(completions(c.typed, dir.path()), c.offered);
    }
}

}  // namespace
}  // namespace qor::tool
