/*
 * Buffers a part's bytes in memory, up to 256 KiB, and writes them to the descriptor that Open
 * creates. Close flushes the buffer and closes the descriptor. Each failure stores a message
 * naming the path and the errno text.
 */
#include "transport/PartFileWriter.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

PartFileWriter::~PartFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PartFileWriter::Fail(const char* what)
{
    // Reads errno, so it must be called straight after the failing system call.
    error_ = std::string("Cannot ") + what + " attachment file " + path_ + ": " + std::strerror(errno);
}

bool PartFileWriter::Open(const std::string& path)
{
    path_ = path;
    written_ = 0;
    buffer_.clear();
    error_.clear();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        Fail("create");
        return false;
    }
    buffer_.reserve(kBufferSize);
    return true;
}

bool PartFileWriter::Flush()
{
    if (buffer_.empty())
        return true;
    if (!WriteAll(fd_, buffer_)) {
        Fail("write");
        return false;
    }
    buffer_.clear();
    return true;
}

bool PartFileWriter::Write(std::string_view bytes)
{
    // Counts bytes as they are handed in, before they reach the file.
    written_ += bytes.size();
    if (buffer_.size() + bytes.size() > kBufferSize && !Flush())
        return false;
    // A block at least as large as the buffer is written directly, after the earlier flush, so
    // bytes stay in order.
    if (bytes.size() >= kBufferSize) {
        if (!WriteAll(fd_, bytes)) {
            Fail("write");
            return false;
        }
        return true;
    }
    buffer_.append(bytes);
    return true;
}

bool PartFileWriter::Close()
{
    // When already closed, an earlier failure still makes this false.
    if (fd_ < 0)
        return error_.empty();
    bool ok = Flush();
    // A close error is recorded only when the flush succeeded, so the first failure's message is
    // the one kept.
    if (::close(fd_) != 0 && ok) {
        Fail("close");
        ok = false;
    }
    fd_ = -1;
    return ok;
}
