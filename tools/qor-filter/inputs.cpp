// Frame patterns follow printf: %04d matches at least four digits, with
// leading zeros only to make up those four; plain %d matches no leading zero.
#include "tools/qor-filter/inputs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/qor-filter/image_file.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace fs = std::filesystem;

namespace {

// Turns the command line's arguments into one ordered list of frame paths plus warnings.
// expandInputs sends an existing folder to addFolder, a name that does not exist but holds a
// number field to addPattern, and passes anything else through untouched. Both routes append to
// the same InputList, so the order of the arguments survives. For patterns, parsePattern splits
// the file name once and frameNumber then tests the folder's entries against the pieces. A folder
// that cannot be listed or yields no frame throws, while skipped entries and gaps only warn.
struct FramePattern {
    std::string prefix, suffix;
    int width = 0;  // minimum digit count; 0 for plain %d
};

// Splits around the first percent sign: shot_%04d.png gives prefix "shot_", width 4 and suffix
// ".png". A result without a value means the name is to be taken literally.
std::optional<FramePattern> parsePattern(const std::string& name) {
    const size_t percent = name.find('%');
    if (percent == std::string::npos) return std::nullopt;
    size_t i = percent + 1;
    int width = 0;
    if (i < name.size() && name[i] == '0') {
        ++i;
        const size_t digits = i;
        // Two digits at most keep the width at 99 or less. In %0123d the loop stops at the 3,
        // which then fails the test for 'd', so the name is no pattern.
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && i - digits < 2)
            width = width * 10 + (name[i++] - '0');
        // %0d has no width after its zero and is refused, while %00d gives width 0 and acts as
        // plain %d.
        if (i == digits) return std::nullopt;
    }
    if (i >= name.size() || name[i] != 'd') return std::nullopt;
    if (name.find('%', i + 1) != std::string::npos) return std::nullopt;
    return FramePattern{name.substr(0, percent), name.substr(i + 1), width};
}

// The frame number of `name` under `pattern`, if it matches: digits only
// between prefix and suffix, at least `width` of them, and with no leading
// zero beyond that width (printf would not have written one).
std::optional<uint64_t> frameNumber(const std::string& name, const FramePattern& pattern) {
    // Equality is refused too, so at least one character is left for the number. The test also
    // stops prefix and suffix from sharing characters and keeps the length subtractions below from
    // wrapping.
    if (name.size() <= pattern.prefix.size() + pattern.suffix.size()) return std::nullopt;
    if (name.compare(0, pattern.prefix.size(), pattern.prefix) != 0) return std::nullopt;
    if (name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0)
        return std::nullopt;
    const std::string digits =
        name.substr(pattern.prefix.size(), name.size() - pattern.prefix.size() - pattern.suffix.size());
    // Eighteen digits always fit in 64 bits, so stoull cannot throw and the +1 in gaps cannot
    // overflow.
    if (digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    if (int(digits.size()) < pattern.width) return std::nullopt;
    // Under %04d, 0012 is 12 and 12345 is itself, but 00012 is refused. Under %d a lone 0 passes
    // and 07 does not. Each number thus has a single spelling, so one folder cannot yield the same
    // frame twice.
    if (digits.size() > 1 && digits[0] == '0' && int(digits.size()) > pattern.width) return std::nullopt;
    return std::stoull(digits);
}

std::string joined(const fs::path& dir, const std::string& name) {
    return dir.empty() ? name : (dir / name).string();
}

// "a, b, c and 4 more": enough names to recognise, one line whatever the count.
std::string listed(const std::vector<std::string>& names) {
    constexpr size_t kShown = 8;
    std::string out;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
    return out;
}

void addFolder(const std::string& arg, InputList& out) {
    std::error_code ec;
    std::vector<std::string> found, skipped;
    // A failed open or step leaves the reason in ec and ends the loop, so it is examined once
    // afterwards. Type queries use their own code: an entry whose type cannot be read is skipped
    // without ending the listing.
    for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError))
            skipped.push_back(name + "/");
        else if (!it->is_regular_file(typeError) || !isReadableImageName(name))
            skipped.push_back(name);
        else
            found.push_back(it->path().string());
    }
    if (ec) throw fileError(arg, "cannot list the folder: " + ec.message());
    // Directory order is unspecified. This is plain text order, so f10.png comes before f9.png;
    // only a pattern sorts by number.
    std::sort(found.begin(), found.end());
    std::sort(skipped.begin(), skipped.end());
    const std::string what = "not named as an image file";
    if (found.empty())
        throw fileError(arg, skipped.empty() ? "an empty folder, no frame to read"
                                             : "no frame to read: " + std::to_string(skipped.size()) +
                                                   " entries skipped (" + what + "): " + listed(skipped));
    if (!skipped.empty())
        out.warnings.push_back(arg + ": " + std::to_string(skipped.size()) + " entries skipped (" + what +
                               "): " + listed(skipped));
    out.files.insert(out.files.end(), found.begin(), found.end());
}

// The numbers missing between the first and the last, as ranges ("3, 7-9").
std::vector<std::string> gaps(const std::vector<uint64_t>& sorted) {
    std::vector<std::string> out;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const uint64_t first = sorted[i - 1] + 1, last = sorted[i] - 1;
        // Neighbours such as 3 and 4 leave nothing between them. For 3 and 7 the range is 4-6, and
        // for 3 and 5 it is the single number 4.
        if (sorted[i] <= sorted[i - 1] + 1) continue;
        out.push_back(first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last));
    }
    return out;
}

void addPattern(const std::string& arg, InputList& out) {
    const fs::path path(arg);
    const fs::path dir = path.parent_path();
    const std::optional<FramePattern> pattern = parsePattern(path.filename().string());
    if (!pattern) throw fileError(arg, "the frame number field must be in the file name");
    std::error_code ec;
    std::vector<std::pair<uint64_t, std::string>> found;
    // A pattern without a folder part searches the current directory, yet joined still gets the
    // empty path, so the names come back without a leading "./".
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (auto n = frameNumber(name, *pattern); n && it->is_regular_file()) found.emplace_back(*n, joined(dir, name));
    }
    if (ec) throw fileError(arg, "cannot list the folder: " + ec.message());
    if (found.empty()) throw fileError(arg, "no file matches the frame pattern");
    // Pairs compare by number first, putting 9 before 10 under %d.
    std::sort(found.begin(), found.end());
    std::vector<uint64_t> numbers;
    for (auto& [number, name] : found) {
        numbers.push_back(number);
        out.files.push_back(std::move(name));
    }
    const std::vector<std::string> missing = gaps(numbers);
    if (!missing.empty())
        out.warnings.push_back(arg + ": frames missing from " + std::to_string(numbers.front()) + " to " +
                               std::to_string(numbers.back()) + ": " + listed(missing));
}

}  // namespace

// Only the last path component counts, so a field in a folder's name does not make a pattern.
bool isFramePattern(const std::string& arg) { return parsePattern(fs::path(arg).filename().string()).has_value(); }

InputList expandInputs(const std::vector<std::string>& args) {
    InputList out;
    for (const std::string& arg : args) {
        std::error_code ec;
        // What exists wins over what the name looks like: a real file called a_%d.png stands for
        // itself.
        if (fs::is_directory(arg, ec))
            addFolder(arg, out);
        else if (!fs::exists(arg, ec) && isFramePattern(arg))
            addPattern(arg, out);
        else
            out.files.push_back(arg);
    }
    return out;
}

// Folders of the input are dropped: in/a.png with out gives out/a.png, and so does other/a.png.
std::string outputPathFor(const std::string& input, const std::string& outDir) {
    return (fs::path(outDir) / fs::path(input).filename()).string();
}

}  // namespace qor::tool
