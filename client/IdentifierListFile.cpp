#include "client/IdentifierListFile.h"

#include "platform/PosixFile.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <exception>

namespace IdentifierListFile {

std::vector<std::string> Load(const std::string& path)
{
    try {
        std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
        // A line break at the end leaves no identifier behind it.
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        return lines;
    } catch (const std::exception&) {
        return {};
    }
}

void Save(const std::string& path, const std::vector<std::string>& ids)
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
    // Private, like every file of the program folder.
    ReplaceFileAtomically(path, text, 0600);
}

void Append(const std::string& path, const std::vector<std::string>& ids)
{
    if (ids.empty())
        return;
    std::vector<std::string> all = Load(path);
    all.insert(all.end(), ids.begin(), ids.end());
    Save(path, all);
}

} // namespace IdentifierListFile
