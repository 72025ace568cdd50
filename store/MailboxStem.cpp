/*
 * Decides which mailbox stems may name files. IsValidMailboxStem checks the length, the characters
 * and the scratch names, and IsReservedMailboxStem matches the scratch names in any letter case.
 * CheckMailboxStem turns a rejection into an EAppError whose text quotes the stem.
 */
#include "store/MailboxStem.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "store/StoreLimits.h"

namespace {
// Names the store and the repair utility use for their scratch files.
constexpr std::string_view kScratchStems[] = {"temp", "sjgafhge", "rendxmbx"};
} // namespace

bool IsReservedMailboxStem(std::string_view stem)
{
    for (const std::string_view s : kScratchStems)
        if (SameText(stem, s))
            return true;
    return false;
}

bool IsValidMailboxStem(std::string_view stem)
{
    // An empty stem or one longer than kMaxMailboxStemLength fails before any character is looked
    // at.
    if (stem.empty() || stem.size() > kMaxMailboxStemLength)
        return false;
    for (const char c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok)
            return false;
    }
    // The scratch names are compared here in their exact letter case, unlike in
    // IsReservedMailboxStem.
    for (const std::string_view s : kScratchStems)
        if (stem == s)
            return false;
    return true;
}

void CheckMailboxStem(const std::string& stem)
{
    if (!IsValidMailboxStem(stem))
        throw EAppError("'" + stem + "' is not a valid mailbox file name: use 1 to 8 letters, digits, '-' or '_'");
}
