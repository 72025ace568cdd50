#include "store/MailboxStem.h"

#include "platform/AppError.h"
#include "store/StoreLimits.h"

bool IsValidMailboxStem(std::string_view stem)
{
    if (stem.empty() || stem.size() > kMaxMailboxStemLength)
        return false;
    for (const char c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok)
            return false;
    }
    // Names the store and the repair utility use for their scratch files.
    return stem != "temp" && stem != "sjgafhge" && stem != "rendxmbx";
}

void CheckMailboxStem(const std::string& stem)
{
    if (!IsValidMailboxStem(stem))
        throw EAppError("'" + stem + "' is not a valid mailbox file name: use 1 to 8 letters, digits, '-' or '_'");
}
