#pragma once
// Mail filters: one list of texts per user mailbox (its stem + ".fil" in the
// mailbox folder); a message of "Messages Received" holding one of them moves
// into that mailbox.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/FilterMatcher.h"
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
// list, read afresh at every step (rows go as messages move).
struct MessageRows {
    std::function<std::int32_t()> Count;
    // The message number shown in row (from 0).
    std::function<std::int32_t(std::int32_t row)> MessageAt;
};

class MailboxFilterPass {
public:
    // How long one step goes on taking messages; zero: one message a step.
    using StepTime = std::chrono::steady_clock::duration;
    // Text a step moves at most, so that its moves end soon after its reading.
    static constexpr std::int64_t kStepMoveBytes = 16 * 1024 * 1024;

    // Reads the filter files of the user mailboxes of the store's list.
    explicit MailboxFilterPass(TNMailBox& store);
    MailboxFilterPass(TNMailBox& store, std::vector<MailboxFilter> filters);
    // Takes the next messages of mailbox 1 in the order of rows and moves
    // each to the first mailbox in list order whose filters match it: an
    // entry that occurs, without regard to a-z case, in the index text
    // From + " " + To + " " + Subject or in one line of the message. A step
    // takes one message, and more until time has gone or the texts it is to
    // move reach StepMoveBytes; before it returns it moves what it decided, as one
    // move to all the mailboxes, so nothing decided waits for a later step. False when no message was left. Between
    // steps other work may change mailbox 1: the pass finds its place again by the messages it kept. It uses no
    // selection of the store and leaves it as it is; store errors are raised.
    bool Step(const MessageRows& rows, StepTime time = {});
    std::int64_t StepMoveBytes() const { return stepMoveBytes_; }
    void SetStepMoveBytes(std::int64_t bytes) { stepMoveBytes_ = bytes; }
    int Taken() const { return taken_; }
    int Moved() const { return moved_; }
    // The index values of the message the last step took last.
    const TMailboxIndexRecord& LastTaken() const { return last_; }
    // Steps until no message is left. idle runs after each step, and the
    // pass ends early once stop says so. Returns the number moved.
    int Run(const MessageRows& rows, const std::function<void()>& idle = {}, const std::function<bool()>& stop = {},
            StepTime time = {});
    // The same in the order of the store, oldest first.
    int Run(const std::function<void()>& idle = {}, const std::function<bool()>& stop = {}, StepTime time = {});

private:
    struct IndexValues {
        std::string From, To, Subject, Date;
        std::int32_t Size = 0, Lines = 0;
        bool operator==(const IndexValues&) const = default;
    };
    static IndexValues ValuesOf(const TMailboxIndexRecord& r);
    // The values of the message of row; none when the list is out of step with the store.
    std::optional<IndexValues> ValuesAt(const MailboxPair::Reader& box, const MessageRows& rows,
                                        std::int32_t row) const;
    // True when row (of count) holds the last kept message (none kept: row -1).
    bool LastKeptAt(const MailboxPair::Reader& box, const MessageRows& rows, std::int32_t count,
                    std::int32_t row) const;
    // The row after the kept messages that are still in mailbox 1.
    std::int32_t Resynchronised(const MailboxPair::Reader& box, const MessageRows& rows, std::int32_t count) const;
    // The filter whose entries match the message (index in filters_); FilterMatcher::kNone: none.
    int Destination(const TMailboxIndexRecord& values, std::string_view text);
    // Moves the messages decided for each filter (numbers as mailbox 1 of
    // count messages had them), one call of the store for each; returns the
    // number moved.
    std::int32_t Commit(const std::vector<std::vector<std::int32_t>>& moves, std::int32_t count);

    TNMailBox& store_;
    std::vector<MailboxFilter> filters_;
    FilterMatcher matcher_; // the entries of filters_, group i being filters_[i]
    // Rows 0 to row_ - 1 show the messages looked at and kept, in order.
    std::vector<IndexValues> kept_;
    std::int32_t row_ = 0;
    std::int32_t expected_ = -1; // the row count after the last step; -1 before the first
    bool resync_ = false;        // a failed move left the rows unknown
    int taken_ = 0, moved_ = 0;
    std::int64_t stepMoveBytes_ = kStepMoveBytes;
    TMailboxIndexRecord last_;
    std::string text_, indexText_; // reused from message to message
};
