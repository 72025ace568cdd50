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

bool KillList::Usable(const std::string& entry)
{
    return entry.find_first_not_of(" \t") != std::string::npos;
}

bool KillList::Matches(const std::vector<std::string>& messageLines) const
{
    if (entries_.empty() || !FileExists(path_))
        return false;
    bool inField = false;
    for (const auto& line : messageLines) {
        if (line.empty())
            break; // end of the header block
        std::string_view value;
        if (line[0] == ' ' || line[0] == '\t') {
            if (!inField)
                continue;
            value = line;
        } else {
            inField = StartsWithNoCase(line, "From:") || StartsWithNoCase(line, "To:") ||
                      StartsWithNoCase(line, "Subject:");
            if (!inField)
                continue;
            value = std::string_view(line).substr(line.find(':') + 1);
        }
        for (const auto& entry : entries_)
            if (ContainsNoCase(value, entry))
                return true;
    }
    return false;
}
