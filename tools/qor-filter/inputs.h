// The command line's inputs as a list of frame files.
#pragma once

#include <string>
#include <vector>

namespace qor::tool {

// True when `arg` holds a frame-number field: %d or %0Nd (N one or two digits).
bool isFramePattern(const std::string& arg);

// Expands each argument in order: a folder gives its PNG, PPM and PGM files
// (by extension) sorted by name; a frame pattern such as shot_%04d.png gives
// the files in its folder whose names match, in order of frame number; any
// other argument is a file and stands for itself, even if it does not exist
// (reading it later reports that). Throws ToolError naming the argument when
// a folder cannot be listed or a pattern matches no file.
std::vector<std::string> expandInputs(const std::vector<std::string>& args);

// Where a batch writes the result of `input`: its file name inside `outDir`.
std::string outputPathFor(const std::string& input, const std::string& outDir);

}  // namespace qor::tool
