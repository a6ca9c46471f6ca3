// A hand-written parser: few enough options that a table of getopt structs
// would say no more, and every mistake gets a message naming the option.
#include "tools/qor-filter/options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

const char kUsage[] =
    "usage: qor-filter [options] [INPUT...] (-o OUTPUT | --out-dir DIR | --gallery DIR | --digest)\n"
    "       qor-filter --list\n"
    "       qor-filter show SETTINGS_FILE\n"
    "       qor-filter check [settings options] [INPUT]\n"
    "\n"
    "INPUT is a PNG or binary PPM file, a folder of them, or a frame pattern such as\n"
    "shot_%04d.png; with no INPUT the built-in 640x480 test frame is filtered.\n"
    "\n"
    "  -o, --output FILE       write the filtered image (.png or .ppm)\n"
    "  --out-dir DIR           write each input's result under its own name in DIR\n"
    "  --gallery DIR           every effect on the input, a contact sheet and index.html\n"
    "  --effect NAME|INDEX     matrix, soften, sharpen, emboss, hor.edges, ver.edges,\n"
    "                          lighten, darken, alledges, median, or 0..9\n"
    "  --matrix \"a b c  d e f  g h i\"   the user's kernel, row by row (implies --effect matrix)\n"
    "  --divisor D             the divisor of the user's kernel (implies --effect matrix)\n"
    "  --settings FILE         apply a 128-byte settings record (before the options above)\n"
    "  --save-settings FILE    store the settings in force as a 128-byte record\n"
    "  --panel                 edit the settings in the module's own options panel\n"
    "  --digest                print the SHA-256 of each output's pixel bytes\n"
    "  -j, --jobs N            worker threads for a batch (default: one per core)\n"
    "  --max-pixels N          refuse larger images (default 268435456)\n"
    "  --module FILE           the module file (default: qor_imageproc.p beside the tool)\n"
    "  -q, --quiet             no progress bar\n"
    "  --list                  the ten effects with their kernels and divisors\n";

namespace {

int64_t parseCount(const std::string& text, const std::string& what, int64_t least) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < least)
        throw UsageError(what + " " + text + ": not a whole number of at least " + std::to_string(least));
    return value;
}

// Walks argv, handing out options and their values ("--opt VALUE" or "--opt=VALUE").
class ArgReader {
public:
    ArgReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
    bool more() const { return index_ < argc_; }
    std::string next() {
        std::string arg = argv_[index_++];
        inlineValue_.reset();
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue_ = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        current_ = arg;
        return arg;
    }
    std::string value() {
        if (inlineValue_) return *std::exchange(inlineValue_, std::nullopt);
        if (index_ >= argc_) throw UsageError(current_ + ": needs a value");
        return argv_[index_++];
    }
    bool valueLeftOver() const { return inlineValue_.has_value(); }

private:
    int argc_;
    const char* const* argv_;
    int index_ = 1;
    std::string current_;
    std::optional<std::string> inlineValue_;
};

}  // namespace

double parseNumber(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0')
        throw UsageError(what + " " + text + ": not a number");
    if (errno == ERANGE && (value > 1.0 || value < -1.0))
        throw UsageError(what + " " + text + ": too large for a double");
    return value;
}

std::array<double, 9> parseMatrix(const std::string& text) {
    std::array<double, 9> m{};
    size_t count = 0, i = 0;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        if (i == text.size()) break;
        size_t j = i;
        while (j < text.size() && !separator(text[j])) ++j;
        if (count == 9) throw UsageError("--matrix \"" + text + "\": more than nine numbers");
        m[count++] = parseNumber(text.substr(i, j - i), "--matrix");
        i = j;
    }
    if (count != 9)
        throw UsageError("--matrix \"" + text + "\": " + std::to_string(count) + " numbers, the kernel needs nine");
    return m;
}

Options parseOptions(int argc, const char* const* argv) {
    Options o;
    ArgReader args(argc, argv);
    bool first = true;
    while (args.more()) {
        const std::string arg = args.next();
        if (first && (arg == "show" || arg == "check")) {
            o.command = arg == "show" ? Command::kShow : Command::kCheck;
            first = false;
            continue;
        }
        first = false;
        if (arg == "-o" || arg == "--output") o.output = args.value();
        else if (arg == "--out-dir") o.outDir = args.value();
        else if (arg == "--gallery") o.galleryDir = args.value();
        else if (arg == "--effect") o.effect = parseEffect(args.value());
        else if (arg == "--matrix") o.matrix = parseMatrix(args.value());
        else if (arg == "--divisor") o.divisor = parseNumber(args.value(), "--divisor");
        else if (arg == "--settings") o.settingsFile = args.value();
        else if (arg == "--save-settings") o.saveSettingsFile = args.value();
        else if (arg == "--module") o.modulePath = args.value();
        else if (arg == "-j" || arg == "--jobs") o.threads = int(parseCount(args.value(), "-j", 1));
        else if (arg == "--max-pixels") o.maxPixels = parseCount(args.value(), "--max-pixels", 1);
        else if (arg == "--panel") o.panel = true;
        else if (arg == "--digest") o.digest = true;
        else if (arg == "-q" || arg == "--quiet") o.quiet = true;
        else if (arg == "--list") o.command = Command::kList;
        else if (arg == "-h" || arg == "--help") o.command = Command::kHelp;
        else if (arg == "--") {
            while (args.more()) o.inputs.push_back(args.next());
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError(arg + ": unknown option (see qor-filter --help)");
        } else {
            o.inputs.push_back(arg);
        }
        if (args.valueLeftOver()) throw UsageError(arg + ": takes no value");
    }

    if (o.command == Command::kShow) {
        if (o.inputs.size() != 1) throw UsageError("show: needs exactly one settings file");
        o.showFile = o.inputs.front();
        o.inputs.clear();
    }
    if (o.command == Command::kCheck && o.inputs.size() > 1) throw UsageError("check: takes at most one input");
    if (o.command == Command::kFilter) {
        const int destinations = !o.output.empty() + !o.outDir.empty() + !o.galleryDir.empty();
        if (destinations > 1) throw UsageError("-o, --out-dir and --gallery: give only one of them");
        if (!o.output.empty() && o.inputs.size() > 1)
            throw UsageError("-o: several inputs need --out-dir DIR");
        if (!o.galleryDir.empty() && o.inputs.size() > 1) throw UsageError("--gallery: takes at most one input");
    }
    return o;
}

}  // namespace qor::tool
