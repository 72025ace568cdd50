/*
 * Removes the scratch copies of the client's files at start-up one folder at a time: each
 * RemoveStaleScratchFiles call gets the test for which base names are the client's own, and the
 * settings file's copies are removed last.
 */
#include "client/core/StaleScratch.h"

#include "platform/AsciiCase.h"
#include "platform/PosixFile.h"
#include "platform/RegistryFile.h"

#include <exception>
#include <initializer_list>

namespace {
bool OneOf(std::string_view name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (SameText(name, n))
            return true;
    return false;
}

bool EndsWithNoCase(std::string_view name, std::string_view tail)
{
    // The name must be longer than its tail, so ".fil" alone does not match.
    return name.size() > tail.size() && SameText(name.substr(name.size() - tail.size()), tail);
}
} // namespace

void RemoveStaleScratchCopies(const std::string& programFolder)
{
    RemoveStaleScratchFiles(programFolder, [](std::string_view name) {
        return OneOf(name, {"address.bk", "mime.def", "signatur.def", "zvkspell.cfg", "zvkspell.udt"});
    });
    // Filter files, identifier lists and the kill list.
    RemoveStaleScratchFiles(programFolder + "mailbox/", [](std::string_view name) {
        return EndsWithNoCase(name, ".fil") || EndsWithNoCase(name, ".lst") || SameText(name, "KillFile");
    });
    // Compared case-sensitively, unlike the other names.
    RemoveStaleScratchFiles(programFolder + "attach/", [](std::string_view name) { return name == "attach.idx"; });
    try {
        RegistryFile::Default().RemoveStaleScratch();
    } catch (const std::exception&) {
        // A settings file that cannot be locked is reported by the settings read that follows.
    }
}
