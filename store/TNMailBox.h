#pragma once
// The mailbox store: the list of mailboxes, one shared selection (a mailbox
// and a message in it) and the operations on it. Every caller of the
// selection selects first and then acts; nothing may be assumed about the
// selection in between, since any list may select something else, also from
// inside a notification. The calls on numbered mailboxes (ReadMessageOf,
// AppendMessageTo, AppendMessageToGroupOf, MoveMessagesBetween,
// DeleteMessageOf, CompactMailBoxOf, SyncMailBox) need no selection and keep
// it as it is.

#include "store/MailboxIndexImage.h"
#include "store/MailboxPair.h"
#include "store/StoreLimits.h"
#include "store/TMailboxChangeKind.h"

#include <QObject>
#include <array>
#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

class TMailboxViewerControl;

class TNMailBox : public QObject {
    Q_OBJECT
public:
    explicit TNMailBox(QObject* parent = nullptr);
    // Tells every registered list that the store is going away.
    ~TNMailBox() override;

    // The mailbox folder, ending in "/". Setting it creates the folder and the
    // pair of every listed mailbox whose message file is missing, and
    // finishes the moves out of listed mailboxes that a crash cut short.
    const std::string& MailBoxDirectory() const { return directory_; }
    void SetMailBoxDirectory(const std::string& folder);
    // What setting the folder found wrong in the records of those moves and
    // did about it, one text a record, for the user to be told; empty when
    // every record was finished or there was none.
    std::vector<std::string> MoveRecordReports;
    // The settings key that holds the unread counts.
    const std::string& IniFile() const { return iniFile_; }
    void SetIniFile(const std::string& key) { iniFile_ = key; }
    // One "stem=title" line a mailbox; line N is mailbox number N.
    const std::vector<std::string>& MailBoxes() const { return mailBoxes_; }
    void SetMailBoxes(const std::vector<std::string>& lines) { mailBoxes_ = lines; }

    std::int32_t CurrentMailBoxNumber() const { return number_; }
    // 0 changes nothing; a number not in the list clears the selection and
    // raises. Selecting the mailbox selected already reads its index again
    // only when its files changed since the store last read or wrote them.
    void SetCurrentMailBoxNumber(std::int32_t n);
    const std::string& CurrentMailBoxName() const { return stem_; }
    // Selects the first listed mailbox with this stem in any letter case; an
    // unlisted stem clears the selection and raises.
    void SetCurrentMailBoxName(const std::string& stem);
    std::int32_t CurrentMailBoxMessages() const { return image_.Count(); }
    std::int32_t CurrentNMailBoxSize() const { return image_.Header().MailboxSize; }
    std::int32_t CurrentNMailBoxTrash() const { return image_.Header().TrashSize; }

    // A message as a value: its index values and its text.
    struct StoredMessage {
        TMailboxIndexRecord Values;
        std::vector<std::string> Text;
    };
    // Message k of mailbox n read from its files (ERangeError when there is
    // none). These calls on numbered mailboxes leave the selection and the
    // Msg_ values as they were, also after lists that select from inside
    // their notices.
    TMailboxIndexRecord MessageValuesOf(std::int32_t n, std::int32_t k) const;
    StoredMessage ReadMessageOf(std::int32_t n, std::int32_t k) const;
    // Mailbox n's files opened once to read many of its messages in a row.
    MailboxPair::Reader ReaderOf(std::int32_t n) const;
    // Appends a message to the end of mailbox n as AppendMessage does (its
    // line count and size computed here); an empty text appends nothing.
    void AppendMessageTo(std::int32_t n, const StoredMessage& message);
    // Moves messages (numbers of mailbox from) to the end of mailbox to, as
    // MoveMessages moves from the selected mailbox.
    void MoveMessagesBetween(std::int32_t from, const std::vector<std::int32_t>& numbers, std::int32_t to);
    // Messages of mailbox from for mailbox To, numbered as before any of them moves.
    struct MoveBatch {
        std::vector<std::int32_t> Numbers;
        std::int32_t To = 0;
    };
    // Moves every batch in one move: each destination gets its copies as one
    // commit, then they all leave mailbox from with one rewrite of its index.
    // A number in more than one batch moves with the first.
    void MoveMessagesBetween(std::int32_t from, const std::vector<MoveBatch>& batches);
    // Holds a message for mailbox n as AppendMessageToGroup holds the values
    // of the selection; SyncMailBox(n) commits the group.
    void AppendMessageToGroupOf(std::int32_t n, const StoredMessage& message);
    // The same for values and lines held elsewhere (the lines are not copied).
    void AppendMessageToGroupOf(std::int32_t n, const TMailboxIndexRecord& values,
                                const std::vector<std::string>& lines);
    // Removes message k of mailbox n as DeleteMessage removes the selected
    // one; nothing when there is no message k.
    void DeleteMessageOf(std::int32_t n, std::int32_t k);
    // Rewrites mailbox n without its trash, as CompactMailBox the selected one.
    void CompactMailBoxOf(std::int32_t n);

    std::int32_t Msg_Number() const { return msgNumber_; }
    // Reads record n of the selected mailbox into the message values; 0 or
    // less means 1, a number past the count changes nothing.
    void SetMsg_Number(std::int32_t n);

    // The selected message's text, or the text to append.
    std::vector<std::string> Msg_Text;
    // The selected message's index values; the next append uses them.
    std::string Msg_From, Msg_To, Msg_Subject, Msg_Date;
    std::int32_t Msg_Lines = 0, Msg_Size = 0; // an append computes its own
    std::int32_t Msg_Part = 0;
    char Msg_Flag = ' ';
    std::int32_t Msg_AttachStart = 0, Msg_AttachEnd = 0;

    // Text before the first "=" of line n.
    std::string MailBoxFileName(std::int32_t n) const;
    // Up to 99 bytes after the first "=" of line n.
    std::string MailBoxTitle(std::int32_t n) const;
    // Creates the empty pair when the folder is set and the index is missing.
    void CreateMailBoxFiles(const std::string& stem);
    void LoadMessageText();
    // Appends Msg_Text and the message values to the selected mailbox.
    void AppendMessage();
    // The same, held in memory until SyncMailBox of the mailbox commits all
    // held messages as one append: one round of flushes for a group. Until
    // then a held message is in no file and no list is told of it; a crash
    // or a failed commit drops the held ones (their caller has recorded
    // none of them), never one committed before.
    // Raises at once what AppendMessage would for a full mailbox.
    void AppendMessageToGroup();
    // Messages appended to a group and not yet committed.
    std::int32_t HeldMessages() const { return std::int32_t(held_.size()); }
    // Runs as a held group's commit begins, before its texts are written:
    // what they refer to (their attachment files) is made durable first. An
    // exception drops the group as a failed write does.
    std::function<void()> BeforeHeldCommit;
    void SetMessageFlag(char flag);
    // Removes the selected message's record; its text becomes trash.
    void DeleteMessage();
    // Moves the selected message to the end of mailbox destStem.
    void MoveMessage(const std::string& destStem);
    // Moves messages (numbers of the selected mailbox) to the end of mailbox
    // destStem in their order: the move is recorded beside the mailbox, the
    // copies are committed to destStem as one append, then the records leave
    // the selected mailbox with one rewrite of its index. A crash anywhere
    // leaves each message in one of the two once the folder is set again.
    // When a copy fails, those copied before it are still moved and the
    // error is raised.
    void MoveMessages(const std::vector<std::int32_t>& numbers, const std::string& destStem);
    // The trash bytes of mailbox n, from its header alone; the selection stays.
    std::int32_t MailBoxTrashSize(std::int32_t n) const;
    // The message count of mailbox n, from its header alone; the selection stays.
    std::int32_t MailBoxMessageCount(std::int32_t n) const;
    // Resets mailbox n to an empty pair.
    void EmptyMailBox(std::int32_t n);
    // Rewrites the selected mailbox without its trash.
    void CompactMailBox();
    // Makes what was appended to mailbox n durable: its held messages are
    // committed, or else both files are flushed to disk. The selection stays.
    void SyncMailBox(std::int32_t n);
    void IncUnreadCount(const std::string& stem);
    // Adds count at once: one settings write for many new messages.
    void IncUnreadCount(const std::string& stem, std::int32_t count);
    void DecUnreadCount(const std::string& stem);
    void DecUnreadCount(const std::string& stem, std::int32_t count);

    // Takes a slot for viewer on stem (cut to 8 characters); false when all are taken.
    bool RegisterViewer(TMailboxViewerControl* viewer, const std::string& stem);
    // Frees the lowest slot holding viewer.
    void UnregisterViewer(TMailboxViewerControl* viewer);

private:
    struct Slot {
        TMailboxViewerControl* viewer = nullptr;
        std::string stem;
    };
    // Calls tell for each list registered on stem.
    void ForEachViewerOf(const std::string& stem, const std::function<void(TMailboxViewerControl&)>& tell);
    void NotifyViewers(const std::string& stem, TMailboxChangeKind kind, std::int32_t index);
    // One notice of many removed messages (ascending, numbered as before) to each list of stem.
    void NotifyRemoved(const std::string& stem, const std::vector<std::int32_t>& numbers);
    // Saves the selection and the message values, and puts them back when it goes.
    class KeptSelection;
    void AppendText(MailboxPair& pair, const MailboxPair::NewText& text);
    // Keeps image_ in step with an append to pair (current: image_ matched
    // pair before it), without telling the lists.
    void KeepInStep(const MailboxPair& pair, bool current, const MailboxPair::AppendedMany& a);
    // The messages numbers of a move to dest, with their records as read
    // from the source; the lists of noticeStem hear of the new messages.
    struct MoveGroup {
        MailboxPair dest;
        std::string noticeStem;
        std::vector<std::int32_t> numbers;
        std::vector<TMailboxIndexRecord> records;
    };
    // Moves the groups out of source as one recorded move. moved(n) is
    // called for each message n once its copy is committed.
    void MoveRecords(MailboxPair& source, const std::vector<MoveGroup>& groups,
                     const std::function<void(std::int32_t)>& moved);
    // Finishes a move left half done in mailbox stem, then rewrites it without its trash.
    void Compact(const std::string& stem);
    // Finishes a move out of mailbox stem that a crash or a failure cut
    // short, and tells the lists; true when messages left it here.
    // notARecord, when given, is set when the record was no record and was removed.
    bool FinishMoveOf(const std::string& stem, bool* notARecord = nullptr);
    // One settings write for the unread counts of several mailboxes.
    void AdjustUnreadCounts(const std::vector<std::pair<std::string, std::int32_t>>& changes);
    // The same for unread messages that moved from one mailbox into others (stem and count).
    void MoveUnreadCounts(const std::string& from, std::vector<std::pair<std::string, std::int32_t>> into);
    void ClearSelection();
    void ReadHeader();
    // Reads pair's index into image_ and stamps it.
    void ReadImage(const MailboxPair& pair);
    // True when image_ is pair's and its files are as stamp_ saw them.
    bool ImageIsCurrent(const MailboxPair& pair) const;
    void TakeFirstRecord();
    TMailboxIndexRecord ValuesToAppend() const;
    // Keeps image_ in step with an append to pair (current: image_ matched
    // pair before it) and tells the lists of its new messages.
    void TakeAppended(const MailboxPair& pair, bool current, const MailboxPair::AppendedMany& a);
    void CommitHeld();
    // Holds text for mailbox stem, committing first a group held for another.
    void HoldInGroup(const std::string& stem, MailboxPair::NewText text);
    static MailboxPair::NewText NewTextOf(const TMailboxIndexRecord& values, const std::vector<std::string>& lines);
    void ClearMessageValues();
    void TakeRecord(std::int32_t n, const TMailboxIndexRecord& r);
    MailboxPair PairOf(const std::string& stem) const;
    MailboxPair SelectedPair() const;
    bool HasNoUnreadCount(const std::string& stem) const;
    // Removes record n of the selected mailbox; unread: the record counted as unread.
    void RemoveSelected(std::int32_t n, bool blankIsUnread);
    // Removes record n of pair (expect: its offset, or -1) and tells the lists.
    void RemoveRecordOf(MailboxPair& pair, std::int32_t n, std::int32_t expect, bool blankIsUnread);
    std::string ListedStem(const std::string& stem) const;
    std::string DestinationStem(const std::string& destStem) const;
    std::vector<std::string> ListedStems() const;

    std::string directory_;
    std::string iniFile_;
    std::vector<std::string> mailBoxes_;
    std::string stem_;
    std::int32_t number_ = 0;
    std::int32_t msgNumber_ = 0;
    MailboxIndexImage image_; // the selected mailbox's index, kept in step with our own writes
    // The selected pair's files when image_ last matched them; empty: read again.
    std::optional<MailboxPair::Stamp> stamp_;
    std::array<Slot, kViewerSlots> slots_;
    // Messages appended to a group and not yet committed, all to mailbox heldStem_.
    std::string heldStem_;
    std::vector<MailboxPair::NewText> held_;
    std::int64_t heldBytes_ = 0;
    // The header of heldStem_ when the group's first message was held.
    TMailboxIndexHeader heldHeader_;
};
