#pragma once
// Helpers of the mailbox tests: a scratch store with the standard mailboxes
// and a user mailbox, a list that records what it is told, an encoder of
// expected index bytes written from the format (not from the store's code),
// and a checker of every invariant of a mailbox pair.

#include "store/TMailboxViewerControl.h"
#include "store/TNMailBox.h"
#include "tests/support/ScratchEnvironment.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Like a real list it leaves the store's registry when it goes away.
struct RecordingViewer : TMailboxViewerControl {
    // Each notice one by one (a removal of many as a deletion a message), and
    // the removals of many as they came.
    std::vector<std::pair<int, std::int32_t>> calls;
    std::vector<std::vector<std::int32_t>> removals;
    std::function<void()> onChange;
    TNMailBox* store = nullptr;

    bool Watch(TNMailBox& box, const std::string& stem)
    {
        store = &box;
        return box.RegisterViewer(this, stem);
    }
    ~RecordingViewer() override
    {
        for (int i = 0; store && i < kViewerSlots; ++i)
            store->UnregisterViewer(this);
    }
    void MailboxChanged(TMailboxChangeKind kind, std::int32_t index) override
    {
        calls.emplace_back(int(kind), index);
        if (kind == mcStoreDestroyed)
            store = nullptr;
        if (onChange)
            onChange();
    }
    void MessagesRemoved(const std::vector<std::int32_t>& numbers) override
    {
        removals.push_back(numbers);
        TMailboxViewerControl::MessagesRemoved(numbers);
    }
};

// Index record fields for the expected-bytes encoder.
struct RecordFields {
    std::string from, to, subject, date;
    std::int32_t size = 0, lines = 0, offset = 0, attachStart = 0, attachEnd = 0;
    std::int16_t part = 0;
    char flag = 'U';
};

// 267 bytes laid out by the table of the format.
std::string ExpectedRecord(const RecordFields& f);
// Header fields written over the 267 bytes of base.
std::string WithHeader(std::string base, std::int32_t mailboxSize, std::int32_t trash, std::int32_t next,
                       std::int16_t count);
std::int32_t Le32(const std::string& bytes, std::size_t at);
std::int16_t Le16(const std::string& bytes, std::size_t at);

// Every invariant of the pair; empty when all hold, else what is broken.
std::string PairProblems(const std::string& folder, const std::string& stem);

class MailboxTest : public ScratchEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    std::string Idx(const std::string& stem) const { return ReadFile(Folder() + stem + ".idx"); }
    std::string Mbx(const std::string& stem) const { return ReadFile(Folder() + stem + ".mbx"); }
    // Selects mailbox n and appends lines with the given subject and flag;
    // toGroup: held for the mailbox's next commit.
    void Append(std::int32_t n, const std::vector<std::string>& lines, const std::string& subject = "s",
                char flag = 'U', bool toGroup = false);
    // Appends lines with the given subject to mailbox n through a store of its
    // own on the same folder, as another writer would.
    void AppendAsAnotherWriter(std::int32_t n, const std::vector<std::string>& lines, const std::string& subject);
    std::int32_t Unread(const std::string& stem);
    void SetUnread(const std::string& stem, std::int32_t value);

    std::unique_ptr<TNMailBox> box;
};
