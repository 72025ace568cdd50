// The incoming-mail sink on its own: what a delivered, killed or refused
// message does to mailbox 1, the account's lists and the unread count.
#include "client/core/IncomingMailSink.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TMailboxViewerControl.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/FakeMailSocket.h"
#include "support/ScratchEnvironment.h"

#include <cstdio>
#include <memory>
#include <tuple>
#include <sys/stat.h>

namespace {

using Strings = std::vector<std::string>;

// Each test starts with reset settings, the four standard mailboxes in the scratch folder, and a
// sink that has begun, deletes from the host and keeps its identifier list in uidl.lst.
class IncomingMailSinkTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // The shared Settings are reset so that nothing an earlier test set reaches this one.
        Settings = TSettingsVariables{};
        box.SetIniFile(BuildSettingsKey());
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        attachments.Loaded();
        // Default choices; the kill-file test replaces this sink with one built from other
        // choices.
        sink = std::make_unique<IncomingMailSink>(mail, box, attachments, book, IncomingMailSink::Choices{});
        sink->UIDLFileName = "uidl.lst";
        sink->DeleteFromHost = true;
        sink->Begin();
    }

    // Only the current message of mail is filled in; nothing reaches the sink until a test calls
    // one of its methods.
    void Deliver(const Strings& text, const std::string& uidl = {})
    {
        mail.Msg_Text = text;
        mail.Msg_Subject = "s";
        mail.Msg_From = "Ann Example <ann@example.org>";
        mail.Msg_UIDL = uidl;
    }

    // The unread count is read back from section "UnreadMessages", key "m0", and is 0 when the key
    // is absent.
    std::int32_t Unread() { return TWinRegistry(BuildSettingsKey()).ReadInteger("UnreadMessages", "m0", 0); }

    GetMail mail{nullptr, std::make_unique<FakeMailSocket>()};
    TNMailBox box;
    TAttachmentManager attachments;
    TAddressBook book;
    std::unique_ptr<IncomingMailSink> sink;
};

} // namespace

TEST_F(IncomingMailSinkTest, AStoredMessageIsInMailboxOneAndCountedOnceItsGroupIsCommitted)
{
    Deliver({"Subject: s", "", "body"});
    ASSERT_EQ(sink->MessageLoaded(), IncomingMailSink::MessageOutcome::Stored);
    EXPECT_FALSE(sink->MessageStored) << "stored with its group, not before";
    EXPECT_EQ(Unread(), 0) << "counted with its group, not before";
    EXPECT_TRUE(sink->AfterStored()) << "the account deletes stored messages";
    // The commit writes the held message to mailbox 1, the identifier "uid-1" as one CR LF line in
    // uidl.lst, and the unread count.
    sink->CommitGroup({"uid-1"});
    EXPECT_TRUE(sink->MessageStored);
    box.SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box.CurrentMailBoxMessages(), 1);
    EXPECT_EQ(ReadFile(ProgramDir() + "mailbox/uidl.lst"), "uid-1\r\n");
    EXPECT_EQ(Unread(), 1);
}

TEST_F(IncomingMailSinkTest, StoringAGroupLeavesAWindowsSelectionAsItWas)
{
    box.SetCurrentMailBoxNumber(2);
    box.Msg_Text = {"kept"};
    box.Msg_Subject = "sent one";
    // Part 7 on the selected message lets the test show that the stored message takes none of the
    // selection's values.
    box.Msg_Part = 7;
    box.AppendMessage();
    box.SetMsg_Number(1);
    box.LoadMessageText();
    const auto shown = [this] {
        return std::tuple(box.CurrentMailBoxNumber(), box.Msg_Number(), box.Msg_Subject, box.Msg_Text);
    };
    const auto before = shown();
    // The list of mailbox 1 selects it from inside its notice, as real lists do.
    struct SelectingList : TMailboxViewerControl {
        TNMailBox* box = nullptr;
        int added = 0;
        // Each notice of an added message adds one and also moves the selection to mailbox 1, so
        // the commit must restore mailbox 2 and its loaded message afterwards.
        void MailboxChanged(TMailboxChangeKind kind, std::int32_t) override
        {
            added += kind == mcMessageAdded;
            box->SetCurrentMailBoxNumber(1);
        }
    } list;
    list.box = &box;
    ASSERT_TRUE(box.RegisterViewer(&list, "m0"));
    Deliver({"Subject: s", "", "body"});
    mail.Msg_To = "Bob <bob@example.org>";
    mail.Msg_Date = "Wed, 16 Dec 2026 10:00:00 +0100";
    ASSERT_EQ(sink->MessageLoaded(), IncomingMailSink::MessageOutcome::Stored);
    sink->CommitGroup({"uid-1"});
    box.UnregisterViewer(&list);
    EXPECT_EQ(list.added, 1);
    // The tuple compares mailbox number, message number, subject and loaded text with their values
    // before the commit.
    EXPECT_EQ(shown(), before);
    const TNMailBox::StoredMessage stored = box.ReadMessageOf(1, 1);
    EXPECT_EQ(stored.Text, (Strings{"Subject: s", "", "body"}));
    EXPECT_EQ(stored.Values.From, "Ann Example <ann@example.org>");
    EXPECT_EQ(stored.Values.To, "Bob <bob@example.org>");
    EXPECT_EQ(stored.Values.Subject, "s");
    EXPECT_EQ(stored.Values.Date, "Wed, 16 Dec 2026 10:00:00 +0100");
    EXPECT_EQ(stored.Values.Flag, 'U');
    EXPECT_EQ(stored.Values.Lines, 3);
    EXPECT_EQ(stored.Values.Part, 0) << "nothing of the selected message goes with it";
}

TEST_F(IncomingMailSinkTest, AGroupWhoseCommitFailsIsNeitherStoredNorCounted)
{
    Deliver({"Subject: s", "", "body"});
    ASSERT_EQ(sink->MessageLoaded(), IncomingMailSink::MessageOutcome::Stored);
    // The message file cannot be written (as on a full disk): the held group is dropped.
    const std::string mbx = ProgramDir() + "mailbox/m0.mbx";
    // The message file is replaced by a directory of the same name, so the commit cannot write it
    // and throws.
    ASSERT_EQ(std::remove(mbx.c_str()), 0);
    ASSERT_EQ(::mkdir(mbx.c_str(), 0700), 0);
    EXPECT_ANY_THROW(sink->CommitGroup({"uid-1"}));
    // Counting and writing identifiers after the failed commit must find nothing to count and no
    // identifier to write.
    sink->CountUnread();
    sink->WriteIdentifiers();
    EXPECT_FALSE(sink->MessageStored) << "the check must not say new mail arrived";
    EXPECT_EQ(Unread(), 0);
    EXPECT_EQ(ReadFile(ProgramDir() + "mailbox/uidl.lst"), "");
}

TEST_F(IncomingMailSinkTest, AKilledMessageIsSkippedThenDeletedAndNeverStored)
{
    WriteFile(ProgramDir() + "mailbox/KillFile", "pills\r\n");
    // With these choices, the KillFile entry "pills" matches the subject "cheap PILLS" despite the
    // case, so the headers give Kill and the whole message Killed.
    sink = std::make_unique<IncomingMailSink>(mail, box, attachments, book, IncomingMailSink::Choices{true, false});
    Deliver({"Subject: cheap PILLS", "", "body"});
    EXPECT_EQ(sink->HeadersLoaded(), IncomingMailSink::HeaderOutcome::Kill);
    EXPECT_EQ(sink->MessageLoaded(), IncomingMailSink::MessageOutcome::Killed);
    EXPECT_FALSE(sink->MessageStored);
    box.SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box.CurrentMailBoxMessages(), 0);
}

TEST_F(IncomingMailSinkTest, WithoutUidlARefusedMessageIsRememberedByItsXUidl)
{
    sink->UIDLSupport("0");
    Deliver({}, "x-1");
    // The refusal notice joins sender, subject and reason with bare CR separators.
    EXPECT_EQ(sink->MessageRefused("too large"), "From: Ann Example <ann@example.org>\rSubject: s\rReason: too large");
    sink->WriteIdentifiers();
    // The refused list lies beside uidl.lst in the mailbox folder, with "-refused" before the
    // extension, and holds the X-UIDL value as one CR LF line.
    EXPECT_EQ(ReadFile(sink->RefusedListPath()), "x-1\r\n");
    EXPECT_EQ(sink->RefusedListPath(), ProgramDir() + "mailbox/uidl-refused.lst");
    // The list it keeps is skipped at the next check like a fetched one.
    Deliver({"X-UIDL: x-1", ""}, "x-1");
    // The second delivery carries the same X-UIDL header, so its headers give KnownSkip, as for an
    // identifier in the fetched list.
    EXPECT_EQ(sink->HeadersLoaded(), IncomingMailSink::HeaderOutcome::KnownSkip);
}
