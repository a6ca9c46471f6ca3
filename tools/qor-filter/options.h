// The command line of qor-filter, parsed into what to do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor::tool {

enum class Command {
    kFilter,  // filter images (or the built-in test frame)
    kList,    // --list: the ten effects
    kShow,    // show FILE: a settings record in words
    kCheck,   // check [settings] [INPUT]: what a kernel will do
    kHelp,    // -h, --help
};

constexpr int64_t kDefaultMaxPixels = int64_t(1) << 28;

struct Options {
    Command command = Command::kFilter;
    std::vector<std::string> inputs;  // files, folders or frame patterns; none: the test frame
    std::string output;               // -o
    std::string outDir;               // --out-dir
    std::string galleryDir;           // --gallery
    std::string modulePath;           // --module; empty: the module beside the tool
    std::string settingsFile;         // --settings
    std::string saveSettingsFile;     // --save-settings
    std::string showFile;             // show FILE
    std::optional<int32_t> effect;    // --effect
    std::optional<std::array<double, 9>> matrix;  // --matrix
    std::optional<double> divisor;    // --divisor
    bool panel = false;               // --panel
    bool quiet = false;               // --quiet
    bool digest = false;              // --digest
    int threads = 0;                  // -j; 0: one per core
    int64_t maxPixels = kDefaultMaxPixels;
};

// Parses argv[1..argc-1]. Throws UsageError naming the option and what is
// wrong with it: an unknown option, a missing or malformed value, an unknown
// effect, a matrix that is not nine numbers, or options that do not go
// together (-o with several inputs, say).
Options parseOptions(int argc, const char* const* argv);

// A real number as the tool takes it: what strtod reads (including inf and
// nan), the whole text and nothing else. Throws UsageError naming `what`.
double parseNumber(const std::string& text, const std::string& what);

// Nine numbers separated by spaces, tabs or commas. Throws UsageError.
std::array<double, 9> parseMatrix(const std::string& text);

// The usage text printed by --help.
extern const char kUsage[];

}  // namespace qor::tool
