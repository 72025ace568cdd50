#pragma once
// Mail filters: one list of texts per user mailbox (its stem + ".fil" in the
// mailbox folder); a message of "Messages Received" holding one of them moves
// into that mailbox.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/TNMailBox.h"

// The first mailbox that has filters of its own; 1 to 4 are the standard ones.
constexpr int kFirstUserMailbox = 5;

// Folder + stem of mailbox n + ".fil".
std::string FilterFilePath(const TNMailBox& store, int n);
// The entries of a filter file; a missing file has none.
std::vector<std::string> LoadFilterFile(const std::string& path);
void SaveFilterFile(const std::string& path, const std::vector<std::string>& entries);

// The filter list of one user mailbox: its entries as typed, none empty.
struct MailboxFilter {
    std::int32_t Mailbox = 0;
    std::string Stem;
    std::vector<std::string> Entries;
};
// The lists of the user mailboxes of the store's list that have entries, in
// list order. Lists of the standard mailboxes are never used, nor one of a
// user mailbox listed under a standard one's stem in other case.
std::vector<MailboxFilter> LoadMailboxFilters(const TNMailBox& store);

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
    MailboxFilterPass(TNMailBox& store, std::vector<MailboxFilter> filters);
    // Takes the next message of mailbox 1 in the order of rows and moves it
    // to the first mailbox in list order whose filters match it: an entry
    // that occurs, without regard to a-z case, in the index text From + " " +
    // To + " " + Subject or in one line of the message. False when no message
    // was left. Between steps other work may change mailbox 1: the pass finds
    // its place again by the messages it kept. It uses no selection of the
    // store and leaves it as it is; store errors are raised.
    bool Step(const MessageRows& rows);
    int Moved() const { return moved_; }
    // The index values of the message the last step took.
    const TMailboxIndexRecord& LastTaken() const { return last_; }
    // Steps until no message is left. idle runs after each message, and the
    // pass ends early once stop says so. Returns the number moved.
    int Run(const MessageRows& rows, const std::function<void()>& idle = {}, const std::function<bool()>& stop = {});
    // The same in the order of the store, oldest first.
    int Run(const std::function<void()>& idle = {}, const std::function<bool()>& stop = {});

private:
    struct IndexValues {
        std::string From, To, Subject, Date;
        std::int32_t Size = 0, Lines = 0;
        bool operator==(const IndexValues&) const = default;
    };
    static IndexValues ValuesOf(const TMailboxIndexRecord& r);
    // The values of the message of row; none when the list is out of step with the store.
    std::optional<IndexValues> ValuesAt(const MessageRows& rows, std::int32_t row) const;
    // True when row holds the last kept message (none kept: row -1).
    bool LastKeptAt(const MessageRows& rows, std::int32_t row) const;
    // The row after the kept messages that are still in mailbox 1.
    std::int32_t Resynchronised(const MessageRows& rows) const;
    // The mailbox whose filters match the message; 0: none.
    std::int32_t Destination(const TNMailBox::StoredMessage& message) const;

    TNMailBox& store_;
    std::vector<MailboxFilter> filters_; // entries upper-cased
    // Rows 0 to row_ - 1 show the messages looked at and kept, in order.
    std::vector<IndexValues> kept_;
    std::int32_t row_ = 0;
    std::int32_t expected_ = -1; // the row count after the last step; -1 before the first
    int moved_ = 0;
    TMailboxIndexRecord last_;
};
