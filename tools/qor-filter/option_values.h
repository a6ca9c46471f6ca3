// Values typed on the command line (and into the terminal panel): numbers,
// counts and matrices, each read whole, with a message naming where it came
// from when it cannot be.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qor::tool {

// A real number as the tool takes it: what strtod reads (including inf and
// nan), the whole text and nothing else. Throws UsageError naming `what`.
double parseNumber(const std::string& text, const std::string& what);

// A whole number of at least `least`, the whole text in decimal. Throws
// UsageError naming `what`.
int64_t parseCount(const std::string& text, const std::string& what, int64_t least);

// Nine numbers separated by spaces, tabs or commas. Throws UsageError.
std::array<double, 9> parseMatrix(const std::string& text);

}  // namespace qor::tool
