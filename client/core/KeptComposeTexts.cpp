/*
 * Keeps the texts of unsaved compose windows as numbered files in a folder and records their paths
 * in a list file beside them. Listed reads that list back, Notice turns the paths into the
 * start-up text, and ForgetList removes the list while the files stay. Keep writes the text before
 * it touches the list.
 */
#include "client/core/KeptComposeTexts.h"

#include "platform/TextFile.h"

#include <filesystem>
#include <system_error>

namespace {

const char* const kListName = "unsaved.lst";

std::string ListPath(const std::string& folder) { return folder + kListName; }

} // namespace

std::string KeptComposeTexts::Keep(const std::string& folder, const std::vector<std::string>& lines)
{
    // A name no file has yet: an earlier end's text is never overwritten.
    std::string path;
    std::error_code ec;
    // Counting from 1, the first name with no entry wins: with unsaved1.txt and unsaved2.txt
    // present, the text goes to unsaved3.txt.
    for (int n = 1;; ++n) {
        path = folder + "unsaved" + std::to_string(n) + ".txt";
        if (!std::filesystem::exists(path, ec))
            break;
    }
    WriteTextLines(path, lines);
    // The whole list is read and written again with the new path at its end, so earlier entries
    // keep their order.
    std::vector<std::string> listed = Listed(folder);
    listed.push_back(path);
    WriteTextLines(ListPath(folder), listed);
    return path;
}

std::vector<std::string> KeptComposeTexts::Listed(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::exists(ListPath(folder), ec))
        return {};
    std::vector<std::string> listed;
    for (std::string& line : ReadTextLines(ListPath(folder)))
        if (!line.empty())
            listed.push_back(std::move(line));
    return listed;
}

void KeptComposeTexts::ForgetList(const std::string& folder)
{
    std::error_code ec;
    // Errors go into ec and are not raised.
    std::filesystem::remove(ListPath(folder), ec);
}

std::string KeptComposeTexts::Notice(const std::vector<std::string>& paths)
{
    std::string text = paths.size() == 1
                           ? "When Zelvik Mail was last ended, a message you were writing had not been saved. Its "
                             "text was kept in this file:\r"
                           : "When Zelvik Mail was last ended, messages you were writing had not been saved. Their "
                             "texts were kept in these files:\r";
    for (const std::string& p : paths)
        text += "\r" + p;
    return text;
}
