#include "client/core/IdentifierListFile.h"

#include "platform/AppError.h"
#include "platform/FileDescriptor.h"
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

constexpr mode_t kListMode = 0600;

// The identifiers as lines of the file.
std::string Lines(const std::vector<std::string>& ids)
{
    std::string text;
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

} // namespace

std::vector<std::string> Load(const std::string& path)
{
    try {
        std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
        // A line break at the end leaves no identifier behind it.
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        return lines;
    } catch (const ENotRegularFile&) {
        // Read as empty, it would have every message on the server fetched again.
        throw;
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
    if (text.empty())
        return;
    FileDescriptor f(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, kListMode);
    const std::int64_t size = f.Size();
    if (size > 0) {
        char last = 0;
        if (f.ReadAt(&last, 1, size - 1) != 1)
            throw EInOutError(EIO, path);
        if (last != '\n' && last != '\r')
            text.insert(0, "\r\n");
    }
    if (::fchmod(f.Fd(), kListMode) != 0)
        throw EInOutError(errno, path);
    f.Append(text);
    if (::fsync(f.Fd()) != 0)
        throw EInOutError(errno, path);
    f.Close();
    // A new name is durable only once its folder is.
    if (size == 0)
        SyncFolder(FolderOfPath(path));
}

} // namespace IdentifierListFile
