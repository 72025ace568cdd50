/*
 * Keeps one process per program folder with a non-blocking exclusive flock on a lock file; the
 * descriptor stays open, and the lock held, until the destructor closes it.
 */
#include "platform/InstanceLock.h"

#include "platform/AppError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// folder must end with its separator, since none is added.
InstanceLock::InstanceLock(const std::string& folder) : path_(folder + "zvkmail.lock") {}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool InstanceLock::Acquire()
{
    if (fd_ >= 0)
        return true;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EInOutError(errno, path_);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
