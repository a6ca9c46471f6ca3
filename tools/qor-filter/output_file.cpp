// The temporaries of all threads are listed in one registry under one lock,
// so the Ctrl-C path can remove them all while no thread is creating or
// renaming one.
#include "tools/qor-filter/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "tools/qor-filter/interrupt.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// Writes each output under a hidden temporary name and renames it over the destination once its
// bytes are flushed and closed. The constructor creates and lists the temporary, the caller fills
// the stream, and commit() must follow, or the destructor discards the work. Creation, rename and
// removal share one lock with abandonAllTemporaries(), whose flag stays set and stops later
// creations and commits.
struct Registry {
    std::mutex lock;
    std::set<std::string> temporaries;
    bool abandoned = false;
    int64_t committed = 0;  // outputs renamed into place, ever
};

Registry& registry() {
    static Registry r;
    return r;
}

// Atomic because names are made before the registry lock is taken.
std::atomic<unsigned> counter{0};

// For "out/a.png", process 812 and counter 0 this gives "out/.a.png.tmp-812-0"; a path without a
// slash stays relative to the current folder.
std::string temporaryBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// path_ must stay declared before temporary_, which is built from it.
OutputFile::OutputFile(std::string path) : path_(std::move(path)), temporary_(temporaryBeside(path_)) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (r.abandoned || interrupted()) throw fileError(path_, "not written: interrupted");
    // O_EXCL makes an existing file of that name an error rather than something to overwrite.
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw fileError(path_, std::string("cannot be written: ") + std::strerror(errno));
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        throw fileError(path_, "cannot be written: out of memory");
    }
    r.temporaries.insert(temporary_);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // After abandonAllTemporaries() the name is no longer listed, so erase() returns 0 and nothing
    // is unlinked twice.
    if (r.temporaries.erase(temporary_)) ::unlink(temporary_.c_str());
}

void OutputFile::commit() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int savedErrno = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        discard();
        throw fileError(path_, std::string("cannot be written: ") + std::strerror(written ? errno : savedErrno));
    }
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    // stream_ is already null here and the temporary unlisted, so the destructor has nothing left
    // to remove.
    if (r.abandoned) throw fileError(path_, "not written: interrupted");
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int e = errno;
        // discard() takes the same non-recursive mutex, so holding it here would deadlock; errno
        // is saved first because the cleanup can change it.
        guard.unlock();
        discard();
        throw fileError(path_, std::string("cannot be written: ") + std::strerror(e));
    }
    r.temporaries.erase(temporary_);
    ++r.committed;
    committed_ = true;
}

int64_t committedOutputs() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.committed;
}

void writeWholeFile(const std::string& path, const void* data, size_t size) {
    OutputFile file(path);
    // A size of 0 skips the write and still commits an empty file. On a short write the destructor
    // removes the temporary and any earlier file at `path` stays as it was.
    if (size && std::fwrite(data, 1, size, file.stream()) != size)
        throw fileError(path, std::string("cannot be written: ") + std::strerror(errno));
    file.commit();
}

void checkWritableFolder(const std::string& dir) {
    // An empty `dir` means the current folder, and "write-check" only seeds the probe's name.
    const std::string probe = temporaryBeside((dir.empty() ? std::string(".") : dir) + "/write-check");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw fileError(dir, std::string("cannot write into the output folder: ") + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

void abandonAllTemporaries() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Set under the lock, so a thread waiting to create or rename sees it as soon as it gets in.
    r.abandoned = true;
    for (const std::string& t : r.temporaries) ::unlink(t.c_str());
    r.temporaries.clear();
}

}  // namespace qor::tool
