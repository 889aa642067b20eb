#include "platform/record/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/quote.h"

namespace host {

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target's full name with its links followed, so that the rename
// replaces the file a link names rather than the link; a file not there yet
// by its folder's full name.
std::string resolved(const std::string& target) {
    char path[PATH_MAX];
    if (realpath(target.c_str(), path)) return path;
    if (realpath(folder_of(target).c_str(), path)) return std::string(path) + "/" + base_of(target);
    return target;
}

}  // namespace

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        p += n, size -= static_cast<size_t>(n);
    }
    return true;
}

int OutputFile::open(const std::string& target, std::string* error) {
    target_ = target;
    final_ = resolved(target);
    auto failed = [&](const char* what) {
        *error = std::string("cannot ") + what + " " + quoted(target) + ": " + std::strerror(errno);
        temporary_.clear();
        return -1;
    };
    struct stat info;
    const bool exists = stat(final_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return failed("write");
    }
    if (exists && !S_ISREG(info.st_mode)) {
        const int fd = ::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd >= 0 ? fd : failed("write");
    }
    // A dot name beside the target that says what it is, should a run be
    // killed before it could clean up.
    const std::string stem = folder_of(final_) + "/." + base_of(final_) + ".partial-" + std::to_string(getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = stem;
        if (attempt) temporary_.append("-").append(std::to_string(attempt));
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // A file that is replaced keeps its permissions.
            if (exists) fchmod(fd, info.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    return failed("write");
}

bool OutputFile::commit(std::string* error) {
    if (temporary_.empty()) return true;
    const bool renamed = std::rename(temporary_.c_str(), final_.c_str()) == 0;
    if (!renamed) {
        *error = "cannot put " + quoted(target_) + " in place: " + std::strerror(errno);
        unlink(temporary_.c_str());
    }
    temporary_.clear();
    return renamed;
}

void OutputFile::discard() {
    if (temporary_.empty()) return;
    unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputStream::open(const std::string& target, const char* what, const char* mode, std::string* error) {
    what_ = what;
    const int fd = output_.open(target, error);
    if (fd < 0) return false;
    file_ = fdopen(fd, mode);
    if (file_) return true;
    *error = "cannot write " + what_ + " " + quoted(target) + ": " + std::strerror(errno);
    close(fd);
    output_.discard();
    return false;
}

bool OutputStream::commit(std::string* error) {
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) return output_.commit(error);
    *error = "cannot write " + what_ + " " + quoted(output_.target()) + ": " + std::strerror(errno);
    output_.discard();
    return false;
}

void OutputStream::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    output_.discard();
}

bool write_whole_file(const std::string& path, const char* what, const void* data, size_t size, std::string* error) {
    OutputFile output;
    const int fd = output.open(path, error);
    if (fd < 0) return false;
    const bool written = write_all(fd, data, size);
    const int failure = errno;
    const bool closed = close(fd) == 0;
    if (written && closed) return output.commit(error);
    *error = std::string("cannot write ") + what + " " + quoted(path) + ": " + std::strerror(written ? errno : failure);
    output.discard();
    return false;
}

OutputFolder::OutputFolder(const std::string& dir, const char* what)
    : dir_(dir), what_(what), fd_(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) close(fd_);
}

// The unnamed file fd, written whole, linked into the folder as name.
bool OutputFolder::link_as(int fd, const char* name) {
    // Linking the descriptor itself is the shorter way; kernels before 6.10
    // refuse it without privilege (ENOENT), and then its /proc name is
    // linked instead.
    if (by_descriptor_ && linkat(fd, "", fd_, name, AT_EMPTY_PATH) == 0) return true;
    if (by_descriptor_ && errno != ENOENT && errno != EPERM) return false;
    by_descriptor_ = false;
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, fd_, name, AT_SYMLINK_FOLLOW) == 0;
}

// A regular file of that name is there already (a second run into the same
// folder): the unnamed file takes its permissions, is linked under a
// temporary name beside it and renamed over it, so that it is written once
// and the name never leads to half a file. Anything else of that name (a
// link, a device) is left to OutputFile.
bool OutputFolder::replace(int fd, const char* name) {
    struct stat info;
    if (fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    fchmod(fd, info.st_mode & 07777);
    const std::string temporary = std::string(".") + name + ".partial-" + std::to_string(getpid());
    if (!link_as(fd, temporary.c_str())) return false;
    if (renameat(fd_, temporary.c_str(), fd_, name) == 0) return true;
    const int failure = errno;
    unlinkat(fd_, temporary.c_str(), 0);
    errno = failure;
    return false;
}

bool OutputFolder::write(const char* name, const void* data, size_t size, std::string* error) {
    const int fd = fd_ < 0 ? -1 : openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const bool written = write_all(fd, data, size);
        const int failure = errno;
        bool linked = written && link_as(fd, name);
        bool exists = written && !linked && errno == EEXIST;
        if (exists) linked = replace(fd, name);
        const int link_failure = errno;
        close(fd);
        if (linked) return true;
        if (!written) {
            *error = std::string("cannot write ") + what_ + " " + quoted(dir_ + "/" + name) + ": " + std::strerror(failure);
            return false;
        }
        // No /proc, say: names from now on.
        if (!exists && link_failure != EEXIST) {
            close(fd_);
            fd_ = -1;
        }
    } else if (fd_ >= 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        close(fd_);
        fd_ = -1;
    }
    return write_whole_file(dir_ + "/" + name, what_, data, size, error);
}

bool same_output(const std::string& a, const std::string& b) {
    struct stat x, y;
    if (stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino && S_ISREG(x.st_mode);
    return resolved(a) == resolved(b);
}

}  // namespace host
