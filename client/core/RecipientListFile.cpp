/*
 * Reads and writes recipient list files as lines of text; loading cleans each line and drops
 * repeats through RecipientLists::WithoutRepeats.
 */
#include "client/core/RecipientListFile.h"

#include "client/core/RecipientLists.h"
#include "platform/ControlCharacters.h"
#include "platform/PosixFile.h"
#include "platform/TextFile.h"

std::vector<std::string> RecipientListFile::Load(const std::string& path)
{
    std::string text = ReadWholeFile(path);
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    std::vector<std::string> lines = SplitLines(text);
    // Cleaned before the repeat check, so lines that differ only in control characters count as
    // one.
    for (std::string& line : lines)
        line = WithoutControlCharacters(line);
    return RecipientLists::WithoutRepeats(lines);
}

void RecipientListFile::Save(const std::string& path, const std::vector<std::string>& entries)
{
    WriteTextLines(path, entries);
}
