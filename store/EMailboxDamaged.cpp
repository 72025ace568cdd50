#include "store/EMailboxDamaged.h"

#include <cerrno>

EMailboxDamaged::EMailboxDamaged(const std::string& path, const std::string& reason)
    : EInOutError(EIO, path, "The mailbox file " + path + " is damaged: " + reason + ".")
{
}
