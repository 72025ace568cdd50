#pragma once
// What the mailbox manager does to the list of mailboxes, without a widget:
// adds, retitles and removes mailboxes, keeping the store's list, the
// program's list of lines, its Mailbox\LastMailbox counter and the settings
// file in step, and chooses the icon of a row.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TNMailBox;

// Where the program keeps its list of mailboxes besides the store.
struct MailboxListRecord {
    // One "stem=title" line per mailbox, in mailbox-number order.
    std::vector<std::string>& Lines;
    // The number of mailboxes less one, as the settings keep it.
    std::int32_t& LastMailbox;
    // Writes both with the settings; raises when it cannot.
    std::function<void()> Save;
};

class MailboxListEditor {
public:
    MailboxListEditor(TNMailBox& box, MailboxListRecord record) : box_(box), record_(std::move(record)) {}

    // Each returns the text to tell the user when the change is refused
    // (nothing changed then), or empty once it is done and saved. A failure
    // of the files or the settings raises, with everything as it was before,
    // except that a removal whose save fails leaves its mailbox empty.
    std::string Add(const std::string& stem, const std::string& title);
    // row: 0-based, -1 for none.
    std::string Retitle(int row, const std::string& title);
    // Asks nothing: the caller confirmed. Removes the pair and the unread
    // count too; the filter list stays for a new mailbox of the same stem.
    std::string Remove(int row);

    // Whether a user mailbox (rows from 4 on) may be removed at row.
    static bool IsPrimaryRow(int row) { return row >= 0 && row < 4; }
    // Text typed or pasted into the file-name edit, with every character a
    // stem cannot hold left out, cut to a stem's length.
    static std::string StemText(const std::string& typed);

    // The icon of row (0-based) as the manager draws it, from the index
    // headers and the unread counts alone: the store's selection stays.
    // Empty for no icon.
    static std::string RowIcon(const TNMailBox& box, int row);

private:
    TNMailBox& box_;
    MailboxListRecord record_;
};
