// A file the run writes, made under a temporary name in the target's folder
// and renamed over the target once complete: a reader never sees half of it,
// and a run that is refused or fails leaves the earlier file as it was. A
// target that exists and is not a regular file (/dev/null, a pipe, a
// terminal) is written directly.
#pragma once
#include <cstdio>
#include <string>

namespace host {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the file to write; returns its descriptor, which the caller
    // owns and closes, or -1 with a one-line message.
    int open(const std::string& target, std::string* error);
    // Once the caller has written and closed it: puts it in the target's
    // place. False with a message when that fails.
    bool commit(std::string* error);
    // Removes what was written; the target stays as it was.
    void discard();

    const std::string& target() const { return target_; }

private:
    std::string target_;     // as the user named it
    std::string final_;      // where it goes: the target, its link followed
    std::string temporary_;  // empty when written directly, or when done
};

// The same through stdio.
class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream() { discard(); }

    // what names the file in messages ("the frame hashes").
    bool open(const std::string& target, const char* what, const char* mode, std::string* error);
    std::FILE* file() const { return file_; }
    // Closes it and puts it in the target's place; false with a message
    // when a write, the close or the rename failed (the target then stays).
    bool commit(std::string* error);
    void discard();

private:
    OutputFile output_;
    std::string what_;
    std::FILE* file_ = nullptr;
};

// Writes all size bytes to fd, resuming after a signal or a short write;
// false with errno saying why when a write fails.
bool write_all(int fd, const void* data, size_t size);

// Writes size bytes as the file path, through an OutputFile. what names it
// in messages ("the picture").
bool write_whole_file(const std::string& path, const char* what, const void* data, size_t size, std::string* error);

// Many files into one folder, each whole or not at all. A new file is made
// without a name and linked in once written: one change to the folder
// instead of a name made and renamed, and nothing left behind should the
// run be killed. A file of a name already there is replaced by a rename; a
// file system that cannot make unnamed files takes the way of OutputFile.
class OutputFolder {
public:
    OutputFolder(const std::string& dir, const char* what);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // False with a message when name could not be written whole.
    bool write(const char* name, const void* data, size_t size, std::string* error);

private:
    bool link_as(int fd, const char* name);
    bool replace(int fd, const char* name);

    std::string dir_;
    const char* what_;
    int fd_ = -1;  // the folder, while files without a name work in it
    bool by_descriptor_ = true;  // linkat takes the descriptor (AT_EMPTY_PATH)
};

// True when both names lead to the same file, or would: the same target
// given to two options.
bool same_output(const std::string& a, const std::string& b);

}  // namespace host
