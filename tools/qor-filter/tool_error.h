// The one kind of failure the tool reports to its user: a message that names
// the file (or option) and the reason, printed as one line on stderr.
#pragma once

#include <stdexcept>
#include <string>

namespace qor::tool {

class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// A mistake on the command line: an unknown option, a malformed value,
// options that do not go together. The message names the option.
class UsageError : public ToolError {
public:
    using ToolError::ToolError;
};

// "WHAT: REASON", the form of every message about a file.
inline ToolError fileError(const std::string& what, const std::string& reason) {
    return ToolError(what + ": " + reason);
}

}  // namespace qor::tool
