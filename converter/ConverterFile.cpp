/*
 * Wraps one owned POSIX descriptor and its path, retrying reads and writes that a signal
 * interrupted and turning failed opens, reads, writes and syncs into a ConverterError that names
 * the path. Moves hand the descriptor over and leave -1 behind, which the destructor and Close
 * take as nothing to close. One process-wide flag decides whether Sync, StartSync and SyncFolder
 * reach the disk at all. The static helpers act on names rather than descriptors: renames with and
 * without replacement, link-or-copy, removal and folder sync.
 */
#include "converter/ConverterFile.h"

#include "converter/ConverterError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

ConverterFile::ConverterFile(ConverterFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

ConverterFile& ConverterFile::operator=(ConverterFile&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep the closed number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ConverterFile::~ConverterFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

ConverterFile ConverterFile::OpenForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ConverterError::FromErrno(errno, path);
    return ConverterFile(fd, path);
}

ConverterFile ConverterFile::CreateTruncated(const std::string& path)
{
    // Never through a link planted under a scratch name; private as the client's files are.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, PrivateMode);
    // fchmod again because open applies its mode only when it creates the file, and the umask can
    // narrow it; a truncated existing file would keep its old mode.
    if (fd < 0 || ::fchmod(fd, PrivateMode) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw ConverterError::FromErrno(error, path);
    }
    return ConverterFile(fd, path);
}

std::size_t ConverterFile::Read(char* buffer, std::size_t size)
{
    while (true) {
        const ssize_t n = ::read(fd_, buffer, size);
        // A short count is returned as it is, unlike ReadAt; 0 is the end of the file.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw ConverterError::FromErrno(errno, path_);
    }
}

std::size_t ConverterFile::ReadAt(char* buffer, std::size_t size, std::int64_t position)
{
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it loops; a zero count is the end of the file
    // and leaves done below size.
    while (done < size) {
        const ssize_t n = ::pread(fd_, buffer + done, size - done, position + static_cast<std::int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ConverterError::FromErrno(errno, path_);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void ConverterFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ConverterError::FromErrno(errno, path_);
        }
        // write may take only part of the bytes; the rest is written from where it stopped.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ConverterFile::WriteAt(std::string_view bytes, std::int64_t position)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), position);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ConverterError::FromErrno(errno, path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // pwrite does not move the file offset, so position advances by hand after each partial
        // write.
        position += n;
    }
}

std::int64_t ConverterFile::Size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw ConverterError::FromErrno(errno, path_);
    return st.st_size;
}

namespace {
// One switch for every file of the process, not per descriptor.
bool durable = true;
} // namespace

void ConverterFile::SetDurable(bool on) noexcept { durable = on; }

bool ConverterFile::Durable() noexcept { return durable; }

void ConverterFile::Sync()
{
    if (durable && ::fsync(fd_) != 0)
        throw ConverterError::FromErrno(errno, path_);
}

void ConverterFile::StartSync(std::int64_t position, std::int64_t size) noexcept
{
    // A failure here shows again in Sync, which reports it.
    if (durable)
        ::sync_file_range(fd_, position, size, SYNC_FILE_RANGE_WRITE);
}

void ConverterFile::Close()
{
    if (fd_ < 0)
        return;
    // fd_ is cleared before close, so a failing close is not tried again by the destructor.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        throw ConverterError::FromErrno(errno, path_);
}

bool ConverterFile::IsPlainOwnFile(const std::string& path) const
{
    struct stat opened {};
    struct stat named {};
    // Descriptor and name must show the same device and inode, so path is neither a link nor a
    // file swapped in; st_nlink 1 rules out a second hard link, and the owner must be the
    // effective user.
    return ::fstat(fd_, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && opened.st_nlink == 1 &&
           opened.st_uid == ::geteuid();
}

bool ConverterFile::MakePrivate() noexcept
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return false;
    // The mask keeps setuid, setgid and sticky bits, so any of them also forces the fchmod.
    return (st.st_mode & 07777) == PrivateMode || ::fchmod(fd_, PrivateMode) == 0;
}

bool ConverterFile::Exists(const std::string& path)
{
    struct stat st {};
    // lstat, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t ConverterFile::SizeOf(const std::string& path)
{
    struct stat st {};
    // stat follows a link, unlike Exists, so the size is that of the target.
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return st.st_size;
}

void ConverterFile::Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw ConverterError::FromErrno(errno, to);
}

void ConverterFile::RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // EINVAL or ENOSYS means the flag is not supported here; any other error, EEXIST among them,
    // is final.
    if (errno != EINVAL && errno != ENOSYS)
        throw ConverterError::FromErrno(errno, to);
    // File systems without the flag: a link fails when to exists, like the flag would.
    if (::link(from.c_str(), to.c_str()) != 0)
        throw ConverterError::FromErrno(errno, to);
    // When the old name cannot be removed, the new link is taken back so the file keeps only its
    // old name, and the error names from.
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        throw ConverterError::FromErrno(err, from);
    }
}

void ConverterFile::KeepCopy(const std::string& path, const std::string& copy)
{
    if (::link(path.c_str(), copy.c_str()) == 0)
        return;
    // EEXIST means copy is already taken; only other link failures fall back to copying.
    if (errno == EEXIST)
        throw ConverterError::FromErrno(errno, copy);
    // No hard links here (some mounted file systems): copy, never over an existing file.
    ConverterFile in = OpenForReading(path);
    // O_EXCL with O_NOFOLLOW refuses any existing name or link at copy.
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, PrivateMode);
    if (fd < 0)
        throw ConverterError::FromErrno(errno, copy);
    ConverterFile out(fd, copy);
    try {
        std::vector<char> buffer(1 << 16);
        while (const std::size_t n = in.Read(buffer.data(), buffer.size()))
            out.Write(std::string_view(buffer.data(), n));
        // Sync and Close sit inside the try so that their failure also removes the partial copy.
        out.Sync();
        out.Close();
    } catch (...) {
        Remove(copy);
        throw;
    }
}

// ENOENT counts as success, so removing a name twice is no error.
bool ConverterFile::Remove(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

void ConverterFile::SyncFolder(const std::string& folder) noexcept
{
    // Failures of open or fsync here are not reported.
    if (!durable)
        return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
