#pragma once
// An open file: POSIX calls that raise EInOutError with the system's code
// and the file's path.

#include "platform/AppError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Opens path with open(2) flags (O_CLOEXEC is added) and mode for new files.
    // Anything but a regular file is refused at once (NotRegularFileText), never waited on.
    FileDescriptor(const std::string& path, int flags, mode_t mode = 0600);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    std::int64_t Size() const;
    // Reads up to n bytes at offset; fewer only at the end of the file.
    std::size_t ReadAt(void* buf, std::size_t n, std::int64_t offset) const;
    void WriteAt(std::string_view bytes, std::int64_t offset);
    void Append(std::string_view bytes);
    void Truncate(std::int64_t length);
    void Sync();
    // Closes and reports a failure of the close itself.
    void Close();

private:
    [[noreturn]] void Fail() const;
    int fd_ = -1;
    std::string path_;
};

// The error text for a stored file's name that holds no regular file.
std::string NotRegularFileText(const std::string& path);

// What FileDescriptor raises for a name that holds no regular file, so that
// a reader that takes a missing file as empty still refuses this one.
class ENotRegularFile : public EInOutError {
public:
    explicit ENotRegularFile(const std::string& path);
};

// Copies n bytes at fromAt to toAt, in the kernel where it can; returns the
// bytes copied, fewer only when from ends early.
std::int64_t CopyFileRange(const FileDescriptor& from, std::int64_t fromAt, FileDescriptor& to, std::int64_t toAt,
                           std::int64_t n);

// Flushes the folder so that renames and new names in it are durable; raises
// EInOutError when it cannot.
void SyncFolder(const std::string& folder);
// The one whole-file replacement: writes bytes to scratch (a file in target's
// folder), flushes it and renames it over target, then flushes the folder; on
// failure the scratch file is removed, target keeps its old contents and the
// error is raised.
void ReplaceThroughScratch(const std::string& scratch, std::string_view bytes, const std::string& target);
// The same with the scratch file's contents written by fill, and its mode set:
// mode, less any permission an existing target does not have.
void ReplaceThroughScratch(const std::string& scratch, const std::function<void(FileDescriptor&)>& fill,
                           const std::string& target, mode_t mode = 0600);
