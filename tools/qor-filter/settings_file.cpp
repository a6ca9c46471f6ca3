// Settings files hold the record exactly as the module saves it: no header,
// no newline, so any record the host would store is a valid file.
#include "tools/qor-filter/settings_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/qor-filter/effect_names.h"
#include "tools/qor-filter/output_file.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// Reads and writes settings records as raw bytes and lists a filter instance's fields as text.
// Reading accepts a file only if its length is exactly that of a record, and then copies the bytes
// without looking at their meaning; writing hands the record to writeWholeFile. The listing prints
// its doubles through std::to_chars without a precision, which gives the fewest digits that still
// read back as the same value.
std::string shortest(double v) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

}  // namespace

standin::SettingsBytes readSettingsFile(const std::string& path) {
    // The pointer closes the file on every way out, the throws below included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    standin::SettingsBytes record{};
    // One byte more than a record, to tell a longer file from a whole one.
    unsigned char buffer[129];
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    // Checked before the length, so a read that fails midway is not reported as a short record.
    if (std::ferror(file.get())) throw fileError(path, std::string("cannot be read: ") + std::strerror(errno));
    if (n != record.size())
        throw fileError(path, n > record.size() ? "not a settings record: longer than 128 bytes"
                                                : "not a settings record: " + std::to_string(n) +
                                                      " bytes, a record is exactly 128");
    std::memcpy(record.data(), buffer, record.size());
    return record;
}

void writeSettingsFile(const std::string& path, const standin::SettingsBytes& record) {
    writeWholeFile(path, record.data(), record.size());
}

std::string describeSettings(const filter::FilterInstance& settings) {
    std::string out = "divisor:        " + shortest(settings.divisor) + "\n";
    out += "effect:         " + std::to_string(settings.effect) + " " + trimmedLabel(settings.effect);
    // The range test comes first, so an outside index gets its own note and not the one about the
    // unused matrix.
    if (settings.effect < 0 || settings.effect >= kEffectCount)
        out += " (an index outside 0..9 selects All Edges)";
    else if (settings.effect != kMatrixEffect)
        out += " (the matrix below is kept but not used)";
    out += "\n";
    for (int i = 0; i < 9; ++i)
        out += "coefficient " + std::to_string(i) + ":  " + shortest(settings.coefficients[i]) + "  (row " +
               std::to_string(i / 3) + ", column " + std::to_string(i % 3) + ")\n";
    return out;
}

}  // namespace qor::tool
