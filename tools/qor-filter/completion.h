// Bash completion for qor-filter, generated from the command line's own
// grammar so that it always offers the options the tool takes: option names
// after "-", effect names after --effect, the formats the image layer writes
// after --format, file or folder names after the options that take them,
// and the subcommands as the first word.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace qor::tool {

// The completion script for `app` (the tool's top application): a bash
// function and the `complete` line that binds it to "qor-filter".
std::string bashCompletion(const CLI::App& app);

}  // namespace qor::tool
