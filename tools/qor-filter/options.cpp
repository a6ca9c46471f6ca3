// The grammar is declared with CLI11, which gives the habits of GNU tools
// (bundled short flags, -j8, --opt=value, --, --help after a subcommand);
// values are taken as text and read by the tool's own functions, so every
// mistake is reported in the tool's words, naming the option.
//
// Where things go: an option that belongs to one of the groups below is
// added in that group's function; a subcommand gets a function of its own
// that adds the groups it takes, and a Command value.
#include "tools/qor-filter/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "tools/qor-filter/completion.h"
#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/help_format.h"
#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/option_values.h"
#include "tools/qor-filter/tool_error.h"

#ifndef QOR_FILTER_VERSION
// The value must be a string literal, quotes included, because kVersionText joins it to the tool's
// name by literal concatenation.
#define QOR_FILTER_VERSION "0"
#endif

namespace qor::tool {

const char kVersionText[] = "qor-filter " QOR_FILTER_VERSION;

// The options as typed, before their values are read.
struct RawValues {
    // Plain strings, flags and the input list are bound straight to these fields while CLI11
    // parses; the values that need checking wait as text in the optionals below until readValues()
    // converts them.
    Options options;
    // Set when given, wherever given (the top and a subcommand may both
    // take an option); read by readValues().
    std::optional<std::string> effect, matrix, divisor, jobs, maxPixels, shard, port, maxUploadBytes, compression;
    // The subcommands belong to the CLI::App; these pointers are kept so that readValues() can ask
    // each one whether it was given on the command line.
    CLI::App* check = nullptr;
    CLI::App* show = nullptr;
    CLI::App* preview = nullptr;
    // A list, though one file is wanted, so that none or several still match the grammar and
    // readValues() reports the count in the tool's own words.
    std::vector<std::string> showFiles;
};

namespace {

// An option whose text is kept for readValues(), as given.
CLI::Option* addText(CLI::App& app, const std::string& names, std::optional<std::string>& into,
                     const std::string& description) {
    // The callback keeps a reference to `into` and runs during parse(), so the storage must stay
    // at the same address until then. CommandLine sees to that by holding RawValues on the heap.
    return app.add_option_function<std::string>(
        names, [&into](const std::string& v) { into = v; }, description);
}

// The settings in force: what every command that filters or describes a
// kernel takes.
void addSettingsOptions(CLI::App& app, RawValues& raw) {
    Options& o = raw.options;
    const std::string group = "Settings";
    addText(app, "--effect", raw.effect, "an effect by name or index 0..9 (see --list)")
        ->type_name("NAME")
        ->group(group);
    addText(app, "--matrix", raw.matrix, "the user's kernel: nine numbers, row by row (implies --effect matrix)")
        ->type_name("KERNEL")
        ->group(group);
    addText(app, "--divisor", raw.divisor, "the user's divisor (implies --effect matrix)")
        ->type_name("D")
        ->group(group);
    app.add_option("--settings", o.settingsFile, "a 128-byte settings record, applied first")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--save-settings", o.saveSettingsFile, "store the settings in force as a 128-byte record")
        ->type_name("FILE")
        ->group(group);
    // Disabling the override makes --panel=VALUE a parse error, which usageErrorFrom() rewords as
    // "takes no value". The other flags in the tool's help do the same.
    app.add_flag("--panel", o.panel, "edit the settings in the module's own options panel")
        ->disable_flag_override()
        ->group(group);
}

// What the module is and how big a picture may be: every command that loads
// the module or reads a picture takes these.
void addModuleOption(CLI::App& app, RawValues& raw) {
    app.add_option("--module", raw.options.modulePath, "the module file (default: the one beside the tool)")
        ->type_name("FILE")
        ->group("Running");
}

void addPictureLimitOption(CLI::App& app, RawValues& raw) {
    addText(app, "--max-pixels", raw.maxPixels, "refuse larger images (default 268435456)")
        ->type_name("N")
        ->group("Running");
}

// Where the filtered frames go.
void addOutputOptions(CLI::App& app, RawValues& raw) {
    Options& o = raw.options;
    const std::string group = "Output";
    app.add_option("-o,--output", o.output, "write the filtered image, in the format its name ends in (- for stdout)")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--format", o.format, "the format for -o - (png, exr, tif, ...; default png)")
        ->type_name("FORMAT")
        ->group(group);
    addText(app, "--compression", raw.compression, "zlib level of PNG outputs, 0 to 9 (default 2: fast)")
        ->type_name("N")
        ->group(group);
    app.add_option("--out-dir", o.outDir, "write each result under its input's name in DIR")
        ->type_name("DIR")
        ->group(group);
    app.add_option("--gallery", o.galleryDir, "every effect, a contact sheet and index.html")
        ->type_name("DIR")
        ->group(group);
    app.add_flag("--digest", o.digest, "print the SHA-256 of each output's pixel bytes")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("--force", o.force, "let an output replace one of the inputs")->disable_flag_override()->group(group);
}

// What is filtered, besides the INPUT arguments.
void addInputOptions(CLI::App& app, RawValues& raw) {
    Options& o = raw.options;
    app.add_flag("--test-frame", o.testFrame, "filter the built-in 640x480 test frame")
        ->disable_flag_override()
        ->group("Input");
    addText(app, "--shard", raw.shard, "only frames K, K+N, K+2N, ... of the input list (0 <= K < N)")
        ->type_name("K/N")
        ->group("Input");
}

// How a batch runs.
void addBatchOptions(CLI::App& app, RawValues& raw) {
    Options& o = raw.options;
    addText(app, "-j,--jobs", raw.jobs, "worker threads for a batch (default: one per core)")
        ->type_name("N")
        ->group("Running");
    app.add_flag("-q,--quiet", o.quiet, "no progress bar")->disable_flag_override()->group("Running");
}

// The options bind to the same RawValues as the top's, so check needs no storage of its own and
// readValues() handles both alike. The other two subcommands are built on the same plan.
void addCheckCommand(CLI::App& app, RawValues& raw, HelpFormatter& help) {
    raw.check = app.add_subcommand("check", "say what the settings will do: gain, zero sums, divisors, clipping");
    help.setUsage("qor-filter check", "qor-filter check [SETTINGS OPTIONS] [INPUT]");
    addSettingsOptions(*raw.check, raw);
    addModuleOption(*raw.check, raw);
    addPictureLimitOption(*raw.check, raw);
    // Shares the input list with the top command and puts no limit on it here; readValues()
    // refuses more than one.
    raw.check->add_option("INPUT", raw.options.inputs, "a picture to count clipped values on")->group("Input");
}

void addShowCommand(CLI::App& app, RawValues& raw, HelpFormatter& help) {
    raw.show = app.add_subcommand("show", "print the fields the module loads from a settings record");
    help.setUsage("qor-filter show", "qor-filter show [--module FILE] SETTINGS_FILE");
    // Only the module option is added: the fields printed come from the record file alone, and
    // run() handles this command before it applies any settings options.
    addModuleOption(*raw.show, raw);
    raw.show->add_option("SETTINGS_FILE", raw.showFiles, "a 128-byte settings record")->group("Input");
}

void addPreviewCommand(CLI::App& app, RawValues& raw, HelpFormatter& help) {
    Options& o = raw.options;
    raw.preview = app.add_subcommand("preview", "the module's panel as a local web page, with a live preview");
    help.setUsage("qor-filter preview", "qor-filter preview [OPTIONS] [PICTURE...]");
    addSettingsOptions(*raw.preview, raw);
    // The page is the panel.
    raw.preview->remove_option(raw.preview->get_option("--panel"));
    addModuleOption(*raw.preview, raw);
    addPictureLimitOption(*raw.preview, raw);
    const std::string group = "Server";
    raw.preview->add_flag("--open", o.openBrowser, "start the desktop's browser on the page")
        ->disable_flag_override()
        ->group(group);
    raw.preview->add_option("--listen", o.listenAddress, "listen on ADDR, not on 127.0.0.1 alone (warns)")
        ->type_name("ADDR")
        ->group(group);
    addText(*raw.preview, "--port", raw.port, "listen on port N (default: any free port)")
        ->type_name("N")
        ->group(group);
    addText(*raw.preview, "--max-upload-bytes", raw.maxUploadBytes, "refuse larger uploads (default 268435456)")
        ->type_name("N")
        ->group(group);
    // These go into the shared input list, but run() hands them to the preview as they were typed,
    // without the expansion of folders and patterns that filterCommand() performs.
    raw.preview->add_option("PICTURE", o.inputs, "pictures to choose from (default: the built-in test frame)")
        ->group("Input");
    raw.preview->footer(
        "The page starts from the settings options, and --save-settings stores what it\n"
        "last accepted when the server stops. The server listens on 127.0.0.1 alone\n"
        "unless --listen says otherwise, and answers only the address it prints, whose\n"
        "random token the browser then keeps in a cookie. Ctrl-C stops it (status 0).");
}

// A CLI11 parse error in the tool's words: "OPTION: what is wrong".
UsageError usageErrorFrom(const CLI::ParseError& e) {
    const std::string what = e.what();
    // CLI11 offers the leftover arguments only inside its message, so they are cut out after this
    // phrase. The code therefore depends on CLI11's wording, here and in the two searches below,
    // and has to be checked when that library is updated.
    const std::string listed = "not expected: ";
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::string args = what.substr(what.find(listed) + listed.size());
        // A leading dash tells a mistyped option from a stray word: --bogus becomes "--bogus:
        // unknown option (see qor-filter --help)". With several leftovers, the first one decides
        // for the whole list.
        return UsageError(args + (args[0] == '-' ? ": unknown option" : ": unexpected argument") +
                          " (see qor-filter --help)");
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // find_first_of stops at a colon or a space, whichever comes first, which leaves the
        // option's name. The flag case below puts the dashes in front again, while the
        // missing-value case prints the name as CLI11 gave it.
        const std::string name = what.substr(0, what.find_first_of(": "));
        if (what.find("flag override") != std::string::npos) return UsageError("--" + name + ": takes no value");
        if (what.find("required") != std::string::npos) return UsageError(name + ": needs a value");
    }
    // Any other parse error keeps CLI11's own text, but still becomes a UsageError and so ends
    // with the usage status in main().
    return UsageError(what);
}

// The one rule for output formats: a format is a command-line mistake
// unless the image layer says it writes it.
void readOutputFormat(const Options& o) {
    // The formats joined with commas, for the two messages that name what can be written.
    std::string known;
    for (const std::string& f : writableFormats()) known += (known.empty() ? "" : ", ") + f;
    // A stream has no name to take a format from, so --format is accepted for it alone. When it is
    // left out, filterCommand() falls back to png.
    const bool toStdout = o.output == kStandardStream;
    if (!o.format.empty() && !toStdout)
        throw UsageError("--format " + o.format + ": only for -o - (a file's format follows its name)");
    if (!o.format.empty() && !canWriteFormat(o.format))
        throw UsageError("--format " + o.format + ": unknown output format (this build writes " + known + ")");
    if (!o.output.empty() && !toStdout && !canWriteFormat(formatOfName(o.output)))
        throw UsageError(o.output + ": unknown output format (this build writes " + known + ")");
    // filterCommand() prints its digest lines to stdout too, where they would be mixed with the
    // bytes of the picture.
    if (toStdout && o.digest) throw UsageError("--digest: stdout already holds the image of -o -");
}

// "K/N", 0 <= K < N.
void readShard(const std::string& text, Options& o) {
    // Splits at the first slash, so in 1/4/2 the text for N is "4/2", which parseCount() refuses.
    const size_t slash = text.find('/');
    if (slash == std::string::npos) throw UsageError("--shard " + text + ": not K/N");
    // N must be at least 1 because shardOf() uses it as the step of its loop; a step of 0 would
    // never reach the end of the list.
    o.shards = parseCount(text.substr(slash + 1), "--shard " + text + ": N", 1);
    o.shard = parseCount(text.substr(0, slash), "--shard " + text + ": K", 0);
    // With K below N, each frame falls to exactly one shard. For seven frames, 1/3 takes those at
    // positions 1 and 4, counted from 0, and 0/3 takes 0, 3 and 6.
    if (o.shard >= o.shards) throw UsageError("--shard " + text + ": K must be less than N (shards count from 0)");
    if (!o.output.empty() || !o.galleryDir.empty())
        throw UsageError("--shard: splits a batch, for --out-dir or --digest");
}

// The values, read once the grammar has matched, and the rules that span
// several options.
void readValues(RawValues& raw) {
    // Runs in three stages: values that any command may carry, then the rules of the subcommand
    // given, which return early, and last the rules for filtering. A mistake in an early value is
    // thus reported even for a command that would not use it.
    Options& o = raw.options;
    if (raw.effect) o.effect = parseEffect(*raw.effect);
    if (raw.matrix) o.matrix = parseMatrix(*raw.matrix);
    if (raw.divisor) o.divisor = parseNumber(*raw.divisor, "--divisor");
    // The cap of 65536 is applied while the count is still 64 bits wide, so the cast to int cannot
    // change it.
    if (raw.jobs) o.threads = int(std::min<int64_t>(parseCount(*raw.jobs, "-j", 1), 1 << 16));
    if (raw.maxPixels) o.maxPixels = parseCount(*raw.maxPixels, "--max-pixels", 1);
    if (raw.compression) {
        // parseCount() sets only the lower bound, so the upper one is tested here, before the
        // cast.
        const int64_t level = parseCount(*raw.compression, "--compression", 0);
        if (level > 9) throw UsageError("--compression " + *raw.compression + ": the levels are 0 to 9");
        o.pngCompression = int(level);
    }
    // Giving --matrix or --divisor without --effect is fine: applySettings() then selects
    // kMatrixEffect itself. Only an explicit choice of another effect contradicts them.
    // *raw.effect can be read here because o.effect was set from it.
    if (o.effect && *o.effect != kMatrixEffect && (o.matrix || o.divisor))
        throw UsageError("--effect " + *raw.effect +
                         ": --matrix and --divisor are the user's kernel, which only "
                         "--effect matrix uses");

    // A CLI::App converts to true when it was named on the command line. At most one subcommand
    // can be, so the order of these three blocks does not matter.
    if (*raw.show) {
        o.command = Command::kShow;
        if (raw.showFiles.size() != 1) throw UsageError("show: needs exactly one settings file");
        o.showFile = raw.showFiles.front();
        return;
    }
    if (*raw.preview) {
        o.command = Command::kPreview;
        if (raw.port) o.port = int(parseCount(*raw.port, "--port", 0));
        if (o.port > 65535) throw UsageError("--port " + *raw.port + ": a port is 0 to 65535");
        if (raw.maxUploadBytes) o.maxUploadBytes = parseCount(*raw.maxUploadBytes, "--max-upload-bytes", 1);
        // The page offers its pictures by file, and "-" names none.
        if (std::count(o.inputs.begin(), o.inputs.end(), kStandardStream))
            throw UsageError("-: preview takes picture files");
        return;
    }
    if (*raw.check) {
        o.command = Command::kCheck;
        if (o.inputs.size() > 1) throw UsageError("check: takes at most one input");
        return;
    }
    // The callbacks of --list and --bash-completion have already set another command during
    // parsing. Nothing is filtered then, so the rules below do not apply.
    if (o.command != Command::kFilter) return;
    // Each comparison counts as 0 or 1, so the sum is the number of destinations given. None at
    // all is allowed here, since --save-settings can stand alone; filterCommand() settles that
    // case.
    const int destinations = !o.output.empty() + !o.outDir.empty() + !o.galleryDir.empty();
    if (destinations > 1) throw UsageError("-o, --out-dir and --gallery: give only one of them");
    // Counts the arguments as typed. A single folder or pattern passes and may still expand to
    // many files, so filterCommand() tests again after expanding it.
    if (!o.output.empty() && o.inputs.size() > 1) throw UsageError("-o: several inputs need --out-dir DIR");
    if (!o.galleryDir.empty() && o.inputs.size() > 1) throw UsageError("--gallery: takes at most one input");
    if (o.testFrame && !o.inputs.empty())
        throw UsageError("--test-frame: takes the place of INPUT, give one or the other");
    // Called once the destinations are known not to conflict, so its messages concern the format
    // alone.
    readOutputFormat(o);
    if (std::count(o.inputs.begin(), o.inputs.end(), kStandardStream) > 1)
        throw UsageError("-: stdin can be read only once");
    if (!o.outDir.empty() && std::count(o.inputs.begin(), o.inputs.end(), kStandardStream))
        throw UsageError("-: stdin has no name to write under in --out-dir; use -o FILE");
    // Left to the end because readShard() also looks at the destinations. Its shard numbers refer
    // to the expanded list, which does not exist yet.
    if (raw.shard) readShard(*raw.shard, o);
}

}  // namespace

// Builds the whole grammar without reading any argument. RawValues lives on the heap because CLI11
// keeps references into it from here until parse() runs. The order counts: the top's footer is set
// before the subcommands are added, and their formatter afterwards.
CommandLine::CommandLine() : values(std::make_unique<RawValues>()), app(std::make_unique<CLI::App>()) {
    RawValues& raw = *values;
    CLI::App& top = *app;
    // Shared, because the top command and each subcommand keep the same formatter, with the usage
    // lines registered for them by name.
    auto help = std::make_shared<HelpFormatter>();
    help->column_width(34);
    top.name("qor-filter");
    top.description(
        "Runs the Qor Image Processor module file on images, through a stand-in host\n"
        "that loads it as the host application would.");
    help->setUsage("qor-filter",
                   "qor-filter [OPTIONS] [INPUT...] (-o OUTPUT | --out-dir DIR | --gallery DIR | --digest)\n"
                   "qor-filter --list\n"
                   "qor-filter check [SETTINGS OPTIONS] [INPUT]\n"
                   "qor-filter show SETTINGS_FILE\n"
                   "qor-filter preview [OPTIONS] [PICTURE...]");
    top.footer(
        "INPUT is an image file, a folder of them, a frame pattern such as\n"
        "shot_%04d.exr, or - for stdin. With no INPUT, stdin is read when it is not a\n"
        "terminal; on a terminal (or with --test-frame) the built-in frame is filtered.\n\n"
        "Formats: PNG, OpenEXR, TIFF, TGA, JPEG, BMP, DPX, PPM/PGM (binary and ASCII),\n"
        "PAM, WebP, HDR, and GIF for reading; an output's format follows its name.\n"
        "Deeper samples are filtered at 8 bits (integers scaled with rounding; float,\n"
        "taken as scene-linear, encoded to sRGB first) and written back in the input's\n"
        "depth where the output format holds it. Alpha, extra channels, the ICC\n"
        "profile and metadata are carried through; a note says what was converted\n"
        "or could not be kept.\n\n"
        "At the frame's edges the 3x3 window shifts inward and uses the nearest three\n"
        "lines and columns, where ImageMagick and vips repeat the edge pixels instead,\n"
        "so the outermost pixels differ from theirs.\n\n"
        "Exit status: 0 when every frame was written, 1 when a file or frame failed,\n"
        "2 for a mistake on the command line, 130, 143 or 129 when stopped by SIGINT\n"
        "(Ctrl-C), SIGTERM or SIGHUP.");
    top.set_help_flag("-h,--help", "print this help and exit");
    top.set_version_flag("--version", kVersionText, "print the version and exit");
    // None or one: with no subcommand the command stays whatever the flags made of it, which is
    // filtering unless --list or --bash-completion was given.
    top.require_subcommand(0, 1);

    addInputOptions(top, raw);
    addOutputOptions(top, raw);
    addSettingsOptions(top, raw);
    addBatchOptions(top, raw);
    addPictureLimitOption(top, raw);
    addModuleOption(top, raw);
    top.add_flag(
           "--list", [&raw](int64_t) { raw.options.command = Command::kList; },
           "the ten effects with their kernels and divisors")
        ->disable_flag_override();
    // For the build, which installs the script it prints; not for users.
    top.add_flag("--bash-completion", [&raw](int64_t) { raw.options.command = Command::kCompletion; })
        ->disable_flag_override()
        ->group("");
    top.add_option("INPUT", raw.options.inputs, "pictures, folders or frame patterns")->group("Input");

    addCheckCommand(top, raw, *help);
    addShowCommand(top, raw, *help);
    addPreviewCommand(top, raw, *help);
    // The empty filter makes CLI11 return every subcommand; called without an argument, it returns
    // just those that were parsed, and there are none yet.
    for (CLI::App* sub : top.get_subcommands({})) {
        // A subcommand copies its parent's formatter when it is added, and the top receives this
        // one only after the loop, so each has to be given it here.
        sub->formatter(help);
        // The top's footer, which they inherit, is about its own INPUT.
        if (sub->get_footer() == top.get_footer()) sub->footer("");
        sub->set_help_flag("-h,--help", "print this help and exit");
    }
    // Without this the top's help would use CLI11's own formatter and miss the usage text set
    // above.
    top.formatter(help);
}

// Defined here because RawValues is complete only in this file, and a unique_ptr needs the
// complete type to delete it.
CommandLine::~CommandLine() = default;

Options parseOptions(int argc, const char* const* argv) {
    CommandLine line;
    try {
        // CLI11 reports requests for help and the version by throwing as well. Both types derive
        // from CLI::ParseError, so their handlers must come before the general one or they would
        // be treated as mistakes.
        line.app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // A fresh Options, so that nothing typed before --help is carried along.
        Options o;
        o.command = Command::kHelp;
        // When --help follows a subcommand, CLI11 returns the help of that subcommand from the
        // top's help().
        o.text = line.app->help();
        return o;
    } catch (const CLI::CallForVersion& e) {
        Options o;
        o.command = Command::kVersion;
        // The exception's text is the version string given to set_version_flag. run() prints it
        // with fputs, which adds no newline.
        o.text = std::string(e.what()) + "\n";
        return o;
    } catch (const CLI::ParseError& e) {
        throw usageErrorFrom(e);
    }
    readValues(*line.values);
    Options& o = line.values->options;
    // Made from the live grammar, so an option added above reaches the script without a second
    // list to keep in step.
    if (o.command == Command::kCompletion) o.text = bashCompletion(*line.app);
    // `o` refers into `line`, but the return type is a value, so the caller receives a copy made
    // before `line` is destroyed.
    return o;
}

}  // namespace qor::tool
