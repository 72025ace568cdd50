#include "store/EMailboxDamaged.h"

#include <cerrno>

namespace {
// Fenlow rebuilds a mailbox from its message file: that is the file to name.
std::string MessageFileOf(const std::string& path)
{
    const std::string idx = ".idx";
    if (path.size() >= idx.size() && path.compare(path.size() - idx.size(), idx.size(), idx) == 0)
        return path.substr(0, path.size() - idx.size()) + ".mbx";
    return path;
}
} // namespace

EMailboxDamaged::EMailboxDamaged(const std::string& path, const std::string& reason)
    : EInOutError(EIO, path,
                  "The mailbox file " + path + " is damaged: " + reason + ".\r" + "Open " + MessageFileOf(path) +
                      " with Fenlow's Repair Index to rebuild the mailbox's index.")
{
}
