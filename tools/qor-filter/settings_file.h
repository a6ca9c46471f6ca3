// Settings files: a settings record of exactly 128 bytes, stored as it is,
// and its eleven fields told in words for `qor-filter show`.
#pragma once

#include <string>

#include "filter/filter_instance.h"
#include "standin/filter_server.h"

namespace qor::tool {

// Reads a settings file. Throws ToolError naming it when it cannot be read
// or is not exactly 128 bytes long.
standin::SettingsBytes readSettingsFile(const std::string& path);

// Writes a record whole or not at all. Throws ToolError naming the file.
void writeSettingsFile(const std::string& path, const standin::SettingsBytes& record);

// The eleven fields, one line each: the divisor, the effect index with its
// name, and the nine coefficients with their kernel row and column. Values
// are written in the shortest form that reads back as the same double.
std::string describeSettings(const filter::FilterInstance& settings);

}  // namespace qor::tool
