#include "client/core/KillList.h"

#include "platform/AsciiCase.h"
#include "platform/TextFile.h"

#include <algorithm>

#include <exception>
#include <sys/stat.h>

namespace {
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

KillList::KillList(const std::string& mailboxFolder) : path_(FindFileNoCase(mailboxFolder, "KillFile"))
{
    if (!FileExists(path_))
        return;
    try {
        entries_ = ReadTextLines(path_);
        std::erase_if(entries_, [](const std::string& e) { return !Usable(e); });
    } catch (const std::exception&) {
        // An unreadable list kills nothing.
    }
}

bool KillList::Usable(const std::string& entry) { return entry.find_first_not_of(" \t") != std::string::npos; }

namespace {
// Where the value of a header line begins: after the name, its colon and the
// blanks that follow; a folded line and a line without a name are all value.
std::size_t ValueStart(const std::string& line)
{
    if (line[0] == ' ' || line[0] == '\t')
        return 0;
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return 0;
    const auto value = line.find_first_not_of(" \t", colon + 1);
    return value == std::string::npos ? line.size() : value;
}
} // namespace

bool KillList::Matches(const std::vector<std::string>& messageLines) const
{
    if (entries_.empty() || !FileExists(path_))
        return false;
    for (const auto& line : messageLines) {
        if (line.empty())
            break; // end of the header block
        // An entry that only names a header ("Subject", "To:") would kill
        // every message: a match must reach into the value.
        const std::size_t value = ValueStart(line);
        for (const auto& entry : entries_) {
            const std::size_t from = value >= entry.size() ? value - entry.size() + 1 : 0;
            if (FindNoCase(line, entry, from) != std::string::npos)
                return true;
        }
    }
    return false;
}
