// The command line of qor-filter, parsed into what to do.
//
// The grammar is a CLI11 application (options.cpp): the filter command at
// the top, with the subcommands `check`, `show` and `preview` beside it. Each group of
// options is added by one function there, so a new subcommand takes the
// groups it needs and a new option goes into the group it belongs to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qor-filter/image_file.h"

namespace CLI {
class App;
}

namespace qor::tool {

enum class Command {
    kFilter,   // filter images (or the built-in test frame)
    kList,     // --list: the ten effects
    kShow,     // show FILE: a settings record in words
    kCheck,    // check [settings] [INPUT]: what a kernel will do
    kPreview,  // preview [PICTURE...]: the panel as a local web page
    kHelp,     // -h, --help, and --help after a subcommand: print `text`
    kVersion,  // --version: print `text`
    kCompletion,  // --bash-completion (not in --help): print the completion script in `text`
};

constexpr int64_t kDefaultMaxPixels = int64_t(1) << 28;
constexpr int64_t kDefaultMaxUploadBytes = int64_t(256) << 20;

struct Options {
    Command command = Command::kFilter;
    std::string text;                 // kHelp, kVersion, kCompletion: what to print on stdout
    std::vector<std::string> inputs;  // files, folders or frame patterns; "-": stdin
    std::string output;               // -o; "-": stdout
    std::string format;               // --format, for -o -; empty: PNG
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
    bool testFrame = false;           // --test-frame: the built-in frame is the input
    bool force = false;               // --force: an output may replace an input
    int64_t shard = 0, shards = 1;    // --shard K/N: frames K, K+N, K+2N, ... of the list
    bool quiet = false;               // --quiet
    bool digest = false;              // --digest
    int threads = 0;                  // -j; 0: one per core
    int64_t maxPixels = kDefaultMaxPixels;
    // preview
    std::string listenAddress;        // --listen; empty: 127.0.0.1
    int port = 0;                     // --port; 0: any free port
    bool openBrowser = false;         // --open
    int64_t maxUploadBytes = kDefaultMaxUploadBytes;  // --max-upload-bytes
    int pngCompression = kDefaultPngCompression;  // --compression: the zlib level of PNG outputs
};

// The tool's version, as --version prints it ("qor-filter 1.0").
extern const char kVersionText[];

// Parses argv[1..argc-1]. Throws UsageError naming the option and what is
// wrong with it: an unknown option, a missing or malformed value, an unknown
// effect, a matrix that is not nine numbers, or options that do not go
// together (-o with several inputs, say). --help, --version and
// --bash-completion are not errors: they return the text to print.
Options parseOptions(int argc, const char* const* argv);

// The grammar itself, for what is generated from it (the help text the man
// page is made of, the shell completion). Its options write into `values`,
// which must outlive it.
struct RawValues;
struct CommandLine {
    CommandLine();
    ~CommandLine();
    std::unique_ptr<RawValues> values;
    std::unique_ptr<CLI::App> app;
};

}  // namespace qor::tool
