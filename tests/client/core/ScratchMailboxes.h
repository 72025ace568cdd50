#pragma once
// A store over a scratch mailbox folder: the listed mailboxes ("stem=title"),
// each with an empty pair, and the unread counts under the scratch settings key.

#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <filesystem>
#include <string>
#include <vector>

inline void OpenScratchMailboxes(TNMailBox& box, const std::string& folder, const std::vector<std::string>& lines)
{
    std::filesystem::create_directories(folder);
    box.SetIniFile(BuildSettingsKey());
    box.SetMailBoxDirectory(folder);
    box.SetMailBoxes(lines);
    for (std::int32_t n = 1; n <= std::int32_t(lines.size()); ++n)
        box.CreateMailBoxFiles(box.MailBoxFileName(n));
}
