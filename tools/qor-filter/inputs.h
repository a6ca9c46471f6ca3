// The command line's inputs as a list of frame files.
#pragma once

#include <string>
#include <vector>

namespace qor::tool {

// True when `arg` holds a frame-number field: %d or %0Nd (N one or two digits).
bool isFramePattern(const std::string& arg);

struct InputList {
    std::vector<std::string> files;     // the frames, in order
    std::vector<std::string> warnings;  // one line each: files skipped, gaps in a sequence
};

// Expands each argument in order: a folder gives its PNG, PPM and PGM files
// (by extension) sorted by name, with a warning listing what else it holds;
// a frame pattern such as shot_%04d.png gives the files in its folder whose
// names match, in order of frame number, with a warning listing the numbers
// missing between the first and the last; any other argument ("-" for
// stdin included) is a file and stands for itself, even if it does not
// exist (reading it later reports that). Throws ToolError naming the
// argument when a folder cannot be listed, or when a folder or pattern
// gives no frame to read (listing what it found instead).
InputList expandInputs(const std::vector<std::string>& args);

// Where a batch writes the result of `input`: its file name inside `outDir`.
std::string outputPathFor(const std::string& input, const std::string& outDir);

}  // namespace qor::tool
