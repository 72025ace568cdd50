/*
 * Keeps one settings file consistent between processes and caches its parsed tree. Each operation
 * first takes a flock on the side file path.lock: shared for Read, exclusive for Update and
 * RemoveStaleScratch. LoadLocked then compares the file's stat stamp with the cached stamp and
 * parses again only when they differ. Update writes through ReplaceFileAtomically and records the
 * new stamp, so the next load reuses the tree it just wrote.
 */
#include "platform/RegistryFile.h"

#include "platform/AppError.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Releases the side-file lock when the operation ends, also by exception.
struct LockHolder {
    int fd;
    ~LockHolder()
    {
        if (fd >= 0)
            ::close(fd); // closing drops the flock
    }
};

} // namespace

RegistryFile::RegistryFile(std::string path) : path_(std::move(path)) {}

std::string RegistryFile::DefaultPath()
{
    if (const char* p = std::getenv("ZVK_REGISTRY"); p && *p)
        return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = "/tmp";
    return base + "/zvkmail/registry.reg";
}

RegistryFile& RegistryFile::Default()
{
    // One object per path, so its cache survives between store objects.
    static std::map<std::string, std::unique_ptr<RegistryFile>> files;
    const std::string path = DefaultPath();
    // A new path gets its object once; the map is only reached here and nothing erases from it, so
    // returned references stay valid.
    auto& slot = files[path];
    if (!slot)
        slot = std::make_unique<RegistryFile>(path);
    return *slot;
}

int RegistryFile::OpenLock(bool exclusive) const
{
    const std::string folder = FolderOfPath(path_);
    MakePrivateFolders(folder);
    const std::string lockPath = path_ + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EInOutError(errno, lockPath);
    // A signal can interrupt flock before it gets the lock, so EINTR retries; any other error
    // closes the descriptor and then raises.
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            // close may change errno, so the code is saved first.
            const int err = errno;
            ::close(fd);
            throw EInOutError(err, lockPath);
        }
    }
    return fd;
}

RegistryFile::Stamp RegistryFile::CurrentStamp() const
{
    struct stat st {};
    Stamp s;
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw EInOutError(errno, path_);
        return s;
    }
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    // Nanosecond mtime, size, inode and device together mean that a rewrite within the same
    // second, or a rename that puts a new file in place, changes the stamp.
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

std::shared_ptr<const RegistryTree> RegistryFile::LoadLocked()
{
    const Stamp now = CurrentStamp();
    // The very same shared tree comes back while the stamp matches, which Update uses to tell that
    // nobody has written since a batch read its basis.
    if (cached_ && now == cachedStamp_)
        return cached_;
    std::shared_ptr<const RegistryTree> tree;
    if (!now.exists)
        tree = std::make_shared<RegistryTree>();
    else
        tree = std::make_shared<RegistryTree>(RegistryTree::Parse(ReadWholeFile(path_), path_));
    cached_ = tree;
    cachedStamp_ = now;
    return tree;
}

std::shared_ptr<const RegistryTree> RegistryFile::Read()
{
    LockHolder lock{OpenLock(false)};
    return LoadLocked();
}

void RegistryFile::WriteLocked(const RegistryTree& tree) { ReplaceFileAtomically(path_, tree.Serialize(), 0600); }

void RegistryFile::Update(const std::function<void(RegistryTree&)>& change) { Update(change, nullptr, nullptr); }

void RegistryFile::Update(const std::function<void(RegistryTree&)>& change,
                          const std::shared_ptr<const RegistryTree>& basis, std::shared_ptr<RegistryTree> changed)
{
    LockHolder lock{OpenLock(true)};
    const auto current = LoadLocked();
    // The cache is current only while the file keeps its stamp, so the same
    // tree means nobody wrote since the batch began.
    std::shared_ptr<RegistryTree> tree;
    // Example: a batch reads tree T, changes a copy into C and calls Update(change, T, C). If the
    // file is untouched, LoadLocked returns T itself and C is written; if another process wrote,
    // change runs again on the new tree.
    if (changed && basis && current == basis) {
        tree = std::move(changed);
    } else {
        tree = std::make_shared<RegistryTree>(*current);
        change(*tree);
    }
    WriteLocked(*tree);
    cached_ = tree;
    // The stamp is taken after the rename while the exclusive lock is still held, so it is our own
    // file's stamp.
    cachedStamp_ = CurrentStamp();
}

void RegistryFile::RemoveStaleScratch()
{
    // Every writer holds the exclusive lock from its scratch file's creation
    // to its rename, so under the lock any scratch file left is a dead one's.
    LockHolder lock{OpenLock(true)};
    // When path_ has no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = path_.substr(path_.rfind('/') + 1);
    RemoveStaleScratchFiles(FolderOfPath(path_), [&](std::string_view fileName) { return fileName == name; });
}
