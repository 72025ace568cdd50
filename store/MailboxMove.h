#pragma once
// A move of messages out of one mailbox into others is recorded beside it
// ("<stem>.mov") and made durable before any copy is written. The copies are
// then committed to each destination, the records leave the source with one
// rewrite of its index, and the record is removed. Whatever a crash cut, the
// next open finishes from the record: the messages whose copies are in their
// destination leave the source, the others stay, so none is lost and none
// is left in both.

#include "store/MailboxIndexImage.h"
#include "store/MailboxPair.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MoveIntent {
    // One moved message: its number in the source before the move and its text there.
    struct Entry {
        std::int32_t Number = 0, Offset = 0, Size = 0;
    };
    // The messages for one destination, appended in this order after its CountBefore messages.
    struct Group {
        std::string Stem;
        std::int32_t CountBefore = 0;
        std::vector<Entry> Entries;
    };
    std::vector<Group> Groups;
};

std::string MoveIntentPath(const MailboxPair& source);
bool HasMoveIntent(const MailboxPair& source);
// Writes intent beside source, then flushes it and the folder.
void WriteMoveIntent(const MailboxPair& source, const MoveIntent& intent);
// Best effort, and need not be durable: finishing a finished move again changes nothing.
void RemoveMoveIntent(const MailboxPair& source);

struct FinishedMove {
    // For each destination, how many of its messages left the source here and how many of those are unread.
    struct Group {
        std::string Stem;
        std::int32_t Moved = 0, Unread = 0;
    };
    std::vector<Group> Groups;
    // The source's messages that left it here, numbered as before, ascending.
    std::vector<std::int32_t> Removed;
    // The source's index once they left; empty when none did.
    MailboxIndexImage Index;
    // The file was no whole record of ours (cut, damaged, or longer than any
    // record can be): it was removed, and no message left the source.
    bool NotARecord = false;
};
// Finishes the move recorded beside source. Of each group, the leading
// messages whose copies stand, text for text, right after CountBefore in the
// destination leave the source, each one only while its record is still at
// its number; the rest stay. A record cut short was written before any copy,
// so it is only removed; one longer than a record can be is not read.
// Nothing recorded: nullopt. On an error the record stays and the error is raised.
std::optional<FinishedMove> FinishMove(MailboxPair& source);
