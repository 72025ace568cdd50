/*
 * Wraps one POSIX descriptor that is only ever opened on a regular file, and turns failed calls
 * into EInOutError carrying errno and the path. Reads and writes take an offset through pread and
 * pwrite and loop over interrupts and short transfers, so no file position is shared between
 * calls. CopyFileRange copies in the kernel and falls back to a buffer. ReplaceThroughScratch
 * writes, flushes and closes a scratch file, renames it over the target and then flushes the
 * folder, in that order.
 */
#include "platform/FileDescriptor.h"

#include "platform/AppError.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The open is retried while a signal interrupts it, and the refusals below are sorted out of errno
// before Fail would make a plain EInOutError of them.
FileDescriptor::FileDescriptor(const std::string& path, int flags, mode_t mode) : path_(path)
{
    // Opened without blocking: a FIFO or a device planted under a stored
    // file's name must not hold the program (and its signal handling) in open().
    do
        fd_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    while (fd_ < 0 && errno == EINTR);
    // A FIFO opened for writing with no reader, a link where none is followed, a folder.
    if (fd_ < 0 && (errno == ENXIO || (errno == ELOOP && (flags & O_NOFOLLOW)) || errno == EISDIR))
        throw ENotRegularFile(path_);
    if (fd_ < 0)
        Fail();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        Fail();
    // The descriptor is closed before throwing, because a constructor that throws leaves no object
    // whose destructor could close it.
    if (!S_ISREG(st.st_mode)) {
        ::close(std::exchange(fd_, -1));
        throw ENotRegularFile(path_);
    }
    // O_NONBLOCK stays set: it changes nothing for a regular file's reads and
    // writes (open(2)), and clearing it cost two calls per open.
}

std::string NotRegularFileText(const std::string& path)
{
    return "Cannot open " + path + ": it is not a regular file. Move it away or replace it with the file itself.";
}

ENotRegularFile::ENotRegularFile(const std::string& path) : EInOutError(EINVAL, path, NotRegularFileText(path)) {}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
void FileDescriptor::Fail() const { throw EInOutError(errno, path_); }

std::int64_t FileDescriptor::Size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        Fail();
    return st.st_size;
}

std::size_t FileDescriptor::ReadAt(void* buf, std::size_t n, std::int64_t offset) const
{
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, p + done, n - done, offset + static_cast<std::int64_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail();
        }
        // pread returning 0 is the end of the file: the count so far is returned, so a read wholly
        // past the end gives 0 and no error.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void FileDescriptor::WriteAt(std::string_view bytes, std::int64_t offset)
{
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), offset);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            Fail();
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
}

void FileDescriptor::Append(std::string_view bytes)
{
    if (!WriteAll(fd_, bytes))
        Fail();
}

void FileDescriptor::Truncate(std::int64_t length)
{
    while (::ftruncate(fd_, length) != 0) {
        if (errno != EINTR)
            Fail();
    }
}

void FileDescriptor::Sync()
{
    if (::fdatasync(fd_) != 0)
        Fail();
}

void FileDescriptor::Close()
{
    const int fd = std::exchange(fd_, -1);
    // fd_ is set to -1 before the close, so an EINTR, which still counts as closed, never leads to
    // a second close.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        Fail();
}

std::int64_t CopyFileRange(const FileDescriptor& from, std::int64_t fromAt, FileDescriptor& to, std::int64_t toAt,
                           std::int64_t n)
{
    std::int64_t done = 0;
    bool kernelCopy = true;
    std::string buf;
    while (done < n) {
        // Chunks of at most 1 MiB: for n of 2.5 MiB the loop asks 1 MiB, 1 MiB, then 0.5 MiB, each
        // at fromAt + done and toAt + done.
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n - done, 1 << 20));
        if (kernelCopy) {
            loff_t in = fromAt + done, out = toAt + done;
            const ssize_t got = ::copy_file_range(from.Fd(), &in, to.Fd(), &out, want, 0);
            if (got > 0) {
                done += got;
                continue;
            }
            if (got == 0)
                break;
            if (errno == EINTR)
                continue;
            // These errors mean the kernel cannot copy between these two files; from then on every
            // chunk goes through buf with ReadAt and WriteAt. Any other error is raised.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                throw EInOutError(errno, to.Path());
            kernelCopy = false;
        }
        buf.resize(want);
        const std::size_t got = from.ReadAt(buf.data(), want, fromAt + done);
        if (got == 0)
            break;
        to.WriteAt(std::string_view(buf.data(), got), toAt + done);
        done += static_cast<std::int64_t>(got);
    }
    return done;
}

void SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw EInOutError(errno, folder);
    // EINVAL: a file system that cannot flush folders; there is nothing more to do.
    const bool failed = ::fsync(dir) != 0 && errno != EINVAL;
    const int err = errno;
    ::close(dir);
    if (failed)
        throw EInOutError(err, folder);
}

void ReplaceThroughScratch(const std::string& scratch, std::string_view bytes, const std::string& target)
{
    ReplaceThroughScratch(
        scratch, [&](FileDescriptor& f) { f.Append(bytes); }, target);
}

void ReplaceThroughScratch(const std::string& scratch, const std::function<void(FileDescriptor&)>& fill,
                           const std::string& target, mode_t mode)
{
    // An existing file that is kept stricter than asked stays that strict.
    struct stat old {};
    // Example: asked 0644 with an existing target of 0600, the scratch file gets 0600; a target
    // that is not a regular file leaves mode as asked.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode &= old.st_mode & 07777;
    try {
        // O_TRUNC empties a scratch file left by an earlier attempt, and O_NOFOLLOW refuses a link
        // put under its name.
        FileDescriptor f(scratch, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
        // fchmod sets mode even on a scratch file that already existed, since open's mode counts
        // only on creation and is cut by the umask.
        if (::fchmod(f.Fd(), mode) != 0)
            throw EInOutError(errno, scratch);
        fill(f);
        // Flushed and closed before the rename, so the target's name never points at unwritten
        // data and a failing close is still raised.
        if (::fsync(f.Fd()) != 0)
            throw EInOutError(errno, scratch);
        f.Close();
        if (::rename(scratch.c_str(), target.c_str()) != 0)
            throw EInOutError(errno, target);
    } catch (...) {
        ::unlink(scratch.c_str());
        throw;
    }
    // Runs after the try, when the scratch name is already renamed, so a failure here leaves the
    // new contents in place.
    SyncFolder(FolderOfPath(target));
}
