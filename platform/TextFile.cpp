/*
 * Reads and writes text files as lists of lines. Reading splits on CR LF, a lone CR or a lone LF;
 * writing ends every line with CR LF and goes through ReplaceFileAtomically.
 */
#include "platform/TextFile.h"

#include "platform/AsciiCase.h"
#include "platform/PosixFile.h"

#include <dirent.h>
#include <sys/stat.h>

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        // CR LF counts as one break, and a break at the end adds no empty line: "a\r\n\nb\r" gives
        // "a", "", "b". Empty text gives no lines.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> ReadTextLines(const std::string& path) { return SplitLines(ReadWholeFile(path)); }

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines)
{
    ReplaceFileAtomically(path, JoinLines(lines));
}

std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    std::string dir = folder.empty() ? std::string("./") : folder;
    if (dir.back() != '/')
        dir += '/';
    struct stat st {};
    // The exact spelling is tried first, then the first entry in readdir order that matches
    // without regard to case. Failing both, the result is the path as given; an empty folder means
    // "./".
    if (::stat((dir + name).c_str(), &st) == 0)
        return dir + name;
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (SameText(e->d_name, name)) {
                found = dir + e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found.empty() ? dir + name : found;
}
