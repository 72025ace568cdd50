#include "client/core/KillList.h"

#include "platform/TextFile.h"
#include "store/SettingsUtilities.h"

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
    } catch (const std::exception&) {
        // An unreadable list kills nothing.
    }
}

bool KillList::Matches(const std::vector<std::string>& messageLines) const
{
    if (entries_.empty() || !FileExists(path_))
        return false;
    for (const auto& entry : entries_)
        if (!entry.empty() && HeaderContainsText(messageLines, entry))
            return true;
    return false;
}
