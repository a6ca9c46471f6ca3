// strtod and strtoll with the checks they leave to the caller: nothing left
// over, nothing out of range.
#include "tools/qor-filter/option_values.h"

#include <cerrno>
#include <cstdlib>

#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

double parseNumber(const std::string& text, const std::string& what) {
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0')
        throw UsageError(what + " " + text + ": not a number");
    // ERANGE also reports underflow. The size test lets 1e-400 through as a value near zero and
    // refuses 1e400; a typed inf raises no ERANGE and passes.
    if (errno == ERANGE && (value > 1.0 || value < -1.0))
        throw UsageError(what + " " + text + ": too large for a double");
    return value;
}

int64_t parseCount(const std::string& text, const std::string& what, int64_t least) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test, because there *end is already the terminator and the value is
    // 0. Text with no digits leaves *end on its first character.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < least)
        throw UsageError(what + " " + text + ": not a whole number of at least " + std::to_string(least));
    return value;
}

std::array<double, 9> parseMatrix(const std::string& text) {
    std::array<double, 9> m{};
    size_t count = 0, i = 0;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        // Reached when the text ends in separators. Runs of them count as one, so "1, 2" holds two
        // numbers.
        if (i == text.size()) break;
        size_t j = i;
        while (j < text.size() && !separator(text[j])) ++j;
        // Tested before the store, which would otherwise write past m.
        if (count == 9) throw UsageError("--matrix \"" + text + "\": more than nine numbers");
        m[count++] = parseNumber(text.substr(i, j - i), "--matrix");
        i = j;
    }
    if (count != 9)
        throw UsageError("--matrix \"" + text + "\": " + std::to_string(count) + " numbers, the kernel needs nine");
    return m;
}

}  // namespace qor::tool
