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

// The index text From + " " + To + " " + Subject, or one line of the text,
// holds entry without regard to a-z case; an empty entry matches nothing.
bool FilterMatches(const std::string& entry, const std::string& indexText, const std::vector<std::string>& lines);

class MailboxFilterPass {
public:
    // Reads the filter files of the user mailboxes of the store's list.
    explicit MailboxFilterPass(TNMailBox& store);
    // Moves every matching message of mailbox 1 to the first mailbox in list
    // order whose filters match it; idle runs between messages (other work
    // may then touch the store), and the pass ends early once stop says so.
    // Returns the number moved; store errors end it.
    int Run(const std::function<void()>& idle = {}, const std::function<bool()>& stop = {});

private:
    struct IndexValues {
        std::string From, To, Subject, Date;
        std::int32_t Size = 0, Lines = 0;
        bool operator==(const IndexValues&) const = default;
    };
    static IndexValues ValuesOf(const TNMailBox& store);
    // True when row holds the last kept message (none kept: row 0).
    bool LastKeptAt(const std::vector<IndexValues>& kept, std::int32_t row);
    // The row after the kept messages that are still in mailbox 1.
    std::int32_t Resynchronised(const std::vector<IndexValues>& kept);

    struct Filters {
        std::string Stem;
        std::vector<std::string> Entries; // upper-cased
    };
    std::string Destination(const std::vector<std::string>& text) const;

    TNMailBox& store_;
    std::vector<Filters> filters_;
};
