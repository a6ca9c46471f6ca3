// `qor-filter --list`: the ten effects as a table, one row each, with the
// index and name that select it, its kernel row by row and its divisor.
#pragma once

#include <string>

namespace qor::tool {

// The table, its columns as wide as their widest cell.
std::string effectListing();

}  // namespace qor::tool
