#include "platform/PosixFile.h"

#include "platform/AppError.h"
#include "platform/FileDescriptor.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string FolderOfPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string ReadWholeFile(const std::string& path)
{
    const FileDescriptor f(path, O_RDONLY);
    std::string out;
    char buf[65536];
    while (const std::size_t n = f.ReadAt(buf, sizeof buf, static_cast<std::int64_t>(out.size())))
        out.append(buf, n);
    return out;
}

namespace {
// Our scratch copies are "<file>.zvk-scratch-" and mkostemp's six letters or
// digits: a name nobody gives a file of their own, so the start-up sweep can
// tell them from a user's "address.bk.backup".
constexpr std::string_view kScratchMarker = ".zvk-scratch-";
constexpr std::size_t kRandomTail = 6;

// When name is one of our scratch names, the name of the file it was made for.
std::optional<std::string_view> ScratchCopyOf(std::string_view name)
{
    const std::size_t marked = kScratchMarker.size() + kRandomTail;
    if (name.size() <= marked || name.substr(name.size() - marked, kScratchMarker.size()) != kScratchMarker)
        return std::nullopt;
    // mkostemp fills the tail from letters and digits only.
    for (char c : name.substr(name.size() - kRandomTail))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    return name.substr(0, name.size() - marked);
}
} // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode)
{
    ReplaceFileAtomically(
        path, [&](FileDescriptor& f) { f.Append(bytes); }, mode);
}

void ReplaceFileAtomically(const std::string& path, const std::function<void(FileDescriptor&)>& fill, mode_t mode)
{
    // A name of its own beside the file, made exclusively, for the scratch copy.
    std::string temp = path + std::string(kScratchMarker) + std::string(kRandomTail, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(errno, path);
    ::close(fd);
    ReplaceThroughScratch(temp, fill, path, mode);
}

void RemoveStaleScratchFiles(const std::string& folder, const std::function<bool(std::string_view)>& owned)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return; // no folder yet, nothing left behind
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        const auto fileName = ScratchCopyOf(name);
        if (!fileName || !owned(*fileName))
            continue;
        // Only a plain file of this user's: never a link's target, never another's file.
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            stale.emplace_back(name);
    }
    for (const std::string& name : stale)
        ::unlinkat(::dirfd(d), name.c_str(), 0);
    ::closedir(d);
}

void MakePrivateFolders(const std::string& folder)
{
    if (folder.empty())
        return;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw EInOutError(ENOTDIR, folder);
        return;
    }
    const std::string parent = FolderOfPath(folder);
    if (parent != folder && parent != ".")
        MakePrivateFolders(parent);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(errno, folder);
}
