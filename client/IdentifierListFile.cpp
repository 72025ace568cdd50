/*
 * Reads, replaces and appends lists of identifiers, kept as CRLF-ended lines in an owner-only
 * file. Save rewrites the whole file through ReplaceFileAtomically. Append adds to the end in
 * place and syncs the data, and for a new or empty file it also syncs the folder.
 */
#include "client/IdentifierListFile.h"

#include "platform/AppError.h"
#include "platform/PosixFile.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IdentifierListFile {

namespace {

// Owner read and write only; Append also applies it to a file that already existed.
constexpr mode_t kListMode = 0600;

// The identifiers as lines of the file.
std::string Lines(const std::vector<std::string>& ids)
{
    std::string text;
    // Each copy loses its CR, LF and NUL characters and is skipped if nothing remains: {"a\nb",
    // "\r"} gives "ab\r\n".
    for (std::string id : ids) {
        id.erase(std::remove_if(id.begin(), id.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }),
                 id.end());
        if (id.empty())
            continue;
        text += id;
        text += "\r\n";
    }
    return text;
}

struct Fd {
    int fd;
    // Closes on every exit from Append, including a throw.
    ~Fd() { ::close(fd); }
};

} // namespace

std::vector<std::string> Load(const std::string& path)
{
    // Any std::exception, such as one for a missing file, yields an empty list.
    try {
        // Every empty line is then removed, not only the one after a final break.
        std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
        // A line break at the end leaves no identifier behind it.
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        return lines;
    } catch (const std::exception&) {
        return {};
    }
}

void Save(const std::string& path, const std::vector<std::string>& ids)
{
    ReplaceFileAtomically(path, Lines(ids), kListMode);
}

void Append(const std::string& path, const std::vector<std::string>& ids)
{
    std::string text = Lines(ids);
    // When nothing is left to write, the file is neither opened nor created.
    if (text.empty())
        return;
    const int raw = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kListMode);
    if (raw < 0)
        throw EInOutError(errno, path);
    const Fd f{raw};
    struct stat st {};
    if (::fstat(f.fd, &st) != 0)
        throw EInOutError(errno, path);
    if (st.st_size > 0) {
        char last = 0;
        // A short read that left errno unset is reported as EIO.
        if (::pread(f.fd, &last, 1, st.st_size - 1) != 1)
            throw EInOutError(errno ? errno : EIO, path);
        // An existing file that does not end in a break gets CRLF first: a file holding "x"
        // receives "\r\nid\r\n".
        if (last != '\n' && last != '\r')
            text.insert(0, "\r\n");
    }
    // open's mode applies only on creation, so fchmod sets it on an existing file too.
    if (::fchmod(f.fd, kListMode) != 0 || !WriteAll(f.fd, text) || ::fsync(f.fd) != 0)
        throw EInOutError(errno, path);
    if (st.st_size == 0) {
        // A new name is durable only once its folder is.
        const int dir = ::open(FolderOfPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened is skipped, and a failed folder sync is ignored.
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
}

} // namespace IdentifierListFile
