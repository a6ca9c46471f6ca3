// Output written whole or not at all.
//
// The bytes go to a temporary file in the destination's own folder (so the
// final rename stays on one file system and is atomic); commit() renames it
// over the destination. A file that is never committed is removed, and on
// Ctrl-C every temporary still open is removed by abandonAllTemporaries(),
// so a reader never sees a partial output under the destination's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qor::tool {

class OutputFile {
public:
    // Creates the temporary beside `path`. Throws ToolError naming `path`
    // when the folder cannot take it, or when the tool is being interrupted.
    explicit OutputFile(std::string path);
    // Removes the temporary unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // Flushes and closes the temporary and renames it to the destination.
    // Throws ToolError naming the destination when a write, the close or the
    // rename failed; the temporary is then removed.
    void commit();

private:
    void discard();
    std::string path_;
    std::string temporary_;
    FILE* stream_ = nullptr;
    bool committed_ = false;
};

// Writes `size` bytes to `path` through an OutputFile. Throws ToolError.
void writeWholeFile(const std::string& path, const void* data, size_t size);

// Makes and removes a temporary file in `dir`, so that a folder the tool
// cannot write into is found before any frame is filtered. Throws
// ToolError naming `dir` and the reason.
void checkWritableFolder(const std::string& dir);

// Removes every temporary that is still open and keeps any new one from being
// made, for the rest of the process: the last thing the tool does before it
// exits on Ctrl-C. Committed outputs are whole and stay.
void abandonAllTemporaries();

// How many outputs have been renamed into place so far, in this process.
// After abandonAllTemporaries() no more can be, so the count is final.
int64_t committedOutputs();

}  // namespace qor::tool
