#include "client/core/MailboxListEditor.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "store/MailboxStem.h"
#include "store/StoreLimits.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

bool IsStemCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

// Also a dangling link or an unreadable entry: the name is taken.
bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// The program's list, the store's list and the counter, as they were; put back when a later step fails.
struct ListState {
    std::vector<std::string> Lines, StoreLines;
    std::int32_t LastMailbox;

    ListState(const TNMailBox& box, const MailboxListRecord& record)
        : Lines(record.Lines), StoreLines(box.MailBoxes()), LastMailbox(record.LastMailbox)
    {
    }
    void Restore(TNMailBox& box, const MailboxListRecord& record) const
    {
        record.Lines = Lines;
        box.SetMailBoxes(StoreLines);
        record.LastMailbox = LastMailbox;
    }
};

} // namespace

std::string MailboxListEditor::StemText(const std::string& typed)
{
    std::string out;
    for (const char c : typed)
        if (IsStemCharacter(c) && out.size() < kMaxMailboxStemLength)
            out.push_back(c);
    return out;
}

std::string MailboxListEditor::Add(const std::string& stem, const std::string& title)
{
    if (stem.empty() || title.empty())
        return "You must fill in both the file name and description fields.";
    const std::string exists = "A file with the name " + stem + " already exists";
    if (!IsValidMailboxStem(stem) || IsReservedMailboxStem(stem))
        return "The name " + stem +
               " cannot be used for a mailbox: use up to 8 letters, digits, \"-\" or \"_\", "
               "and none of the names the program keeps for its own files";
    // Two stems that differ only in case would be one file where case does not count.
    for (const std::string& line : box_.MailBoxes())
        if (SameText(line.substr(0, line.find('=')), stem))
            return exists;
    const std::string folder = box_.MailBoxDirectory();
    if (folder.empty())
        throw EAppError("The mailbox folder is not set");
    if (FileExists(folder + stem + ".mbx") || FileExists(folder + stem + ".idx"))
        return exists;

    // The files first: a mailbox is listed only once both exist.
    const auto removeFiles = [&] {
        RemoveFile(folder + stem + ".mbx");
        RemoveFile(folder + stem + ".idx");
    };
    try {
        box_.CreateMailBoxFiles(stem);
        if (!FileExists(folder + stem + ".mbx") || !FileExists(folder + stem + ".idx"))
            throw EAppError("The files of mailbox " + stem + " could not be created in " + folder);
    } catch (...) {
        removeFiles();
        throw;
    }
    const ListState before(box_, record_);
    try {
        record_.LastMailbox += 1;
        const std::string line = stem + "=" + title;
        record_.Lines.push_back(line);
        std::vector<std::string> lines = box_.MailBoxes();
        lines.push_back(line);
        box_.SetMailBoxes(lines);
        record_.Save();
    } catch (...) {
        before.Restore(box_, record_);
        removeFiles();
        throw;
    }
    return {};
}

std::string MailboxListEditor::Retitle(int row, const std::string& title)
{
    if (row < 0 || row >= int(box_.MailBoxes().size()))
        return {};
    if (title.empty())
        return "You must fill in the description field.";
    const ListState before(box_, record_);
    const std::string stem = box_.MailBoxFileName(row + 1);
    try {
        std::vector<std::string> lines = box_.MailBoxes();
        lines[std::size_t(row)] = stem + "=" + title;
        if (std::size_t(row) < record_.Lines.size())
            record_.Lines[std::size_t(row)] = lines[std::size_t(row)];
        box_.SetMailBoxes(lines);
        record_.Save();
    } catch (...) {
        before.Restore(box_, record_);
        throw;
    }
    return {};
}

std::string MailboxListEditor::Remove(int row)
{
    if (row < 0 || row >= int(box_.MailBoxes().size()))
        return {};
    if (IsPrimaryRow(row))
        return "You cannot delete the primary mailboxes.";
    const std::string stem = box_.MailBoxFileName(row + 1);
    const std::string folder = box_.MailBoxDirectory();
    // The files go first: a crash before the save below leaves the mailbox
    // listed (the next start gives it an empty pair), never an unlisted pair
    // that blocks a new mailbox of this stem. The filter list stays: a new
    // mailbox of the stem starts with it.
    if (!folder.empty()) {
        RemoveFile(folder + stem + ".idx");
        RemoveFile(folder + stem + ".mbx");
        RemoveFile(folder + stem + ".mov");
    }
    const ListState before(box_, record_);
    try {
        if (std::size_t(row) < record_.Lines.size())
            record_.Lines.erase(record_.Lines.begin() + row);
        record_.LastMailbox -= 1;
        std::vector<std::string> lines = box_.MailBoxes();
        lines.erase(lines.begin() + row);
        box_.SetMailBoxes(lines);
        record_.Save();
    } catch (...) {
        before.Restore(box_, record_);
        // Still listed: its messages are gone, its files are not.
        try {
            box_.CreateMailBoxFiles(stem);
        } catch (...) {
        }
        throw;
    }
    if (!box_.IniFile().empty())
        TWinRegistry(box_.IniFile()).DeleteKey("UnreadMessages", stem);
    return {};
}

std::string MailboxListEditor::RowIcon(const TNMailBox& box, int row)
{
    const int n = row + 1;
    if (n < 1 || n > int(box.MailBoxes().size()))
        return {};
    const auto holdsMessages = [&] {
        try {
            return box.MailBoxMessageCount(n) > 0;
        } catch (const std::exception&) {
            return false; // a mailbox that cannot be read is drawn empty; opening it says why
        }
    };
    switch (n) {
    case 2:
        return holdsMessages() ? "MAIL_SENT" : "";
    case 3:
        return holdsMessages() ? "MAIL_TRASH" : "MAIL_NOTRASH";
    case 4:
        return holdsMessages() ? "MAIL_QUEUED" : "";
    default: {
        std::int32_t unread = 0;
        try {
            unread = TWinRegistry(box.IniFile()).ReadInteger("UnreadMessages", box.MailBoxFileName(n), 0);
        } catch (const std::exception&) {
        }
        return unread >= 1 ? "MAIL_UNREAD" : "MAIL_READ";
    }
    }
}
