#pragma once
// Mail filters: one list of texts per user mailbox (its stem + ".fil" in the
// mailbox folder); a message of "Messages Received" holding one of them moves
// into that mailbox.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TNMailBox;

// The first mailbox that has filters of its own; 1 to 4 are the standard ones.
constexpr int kFirstUserMailbox = 5;

// Folder + stem of mailbox n + ".fil".
std::string FilterFilePath(const TNMailBox& store, int n);
// The entries of a filter file; a missing file has none.
std::vector<std::string> LoadFilterFile(const std::string& path);
void SaveFilterFile(const std::string& path, const std::vector<std::string>& entries);

// The order the pass takes the messages of mailbox 1 in: the rows of its
// list, read afresh before every row (rows go as messages move).
struct MessageRows {
    std::function<std::int32_t()> Count;
    // The message number shown in row (from 0).
    std::function<std::int32_t(std::int32_t row)> MessageAt;
};

class MailboxFilterPass {
public:
    // Reads the filter files of the user mailboxes of the store's list.
    explicit MailboxFilterPass(TNMailBox& store);
    // Moves every matching message of mailbox 1, in the order of rows, to
    // the first mailbox in list order whose filters match it: an entry that
    // occurs, without regard to a-z case, in the index text From + " " + To +
    // " " + Subject or in one line of the message. idle runs between messages
    // (other work may then touch the store), and the pass ends early once
    // stop says so. Returns the number moved; store errors end it.
    int Run(const MessageRows& rows, const std::function<void()>& idle = {}, const std::function<bool()>& stop = {});
    // The same in the order of the store, oldest first.
    int Run(const std::function<void()>& idle = {}, const std::function<bool()>& stop = {});

private:
    struct IndexValues {
        std::string From, To, Subject, Date;
        std::int32_t Size = 0, Lines = 0;
        bool operator==(const IndexValues&) const = default;
    };
    static IndexValues ValuesOf(const TNMailBox& store);
    // True when row holds the last kept message (none kept: row -1).
    bool LastKeptAt(const MessageRows& rows, const std::vector<IndexValues>& kept, std::int32_t row);
    // The row after the kept messages that are still in mailbox 1.
    std::int32_t Resynchronised(const MessageRows& rows, const std::vector<IndexValues>& kept);
    // Selects the message of row; false when the list is out of step with the store.
    bool SelectRow(const MessageRows& rows, std::int32_t row);

    struct Filters {
        std::string Stem;
        std::vector<std::string> Entries; // upper-cased
    };
    std::string Destination(const std::vector<std::string>& text) const;

    TNMailBox& store_;
    std::vector<Filters> filters_;
};
