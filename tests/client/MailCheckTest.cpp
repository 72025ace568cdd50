// The mail check from end to end: the client (offscreen) against Dovecot with
// two users and against scripted servers, with messages made by Python's email.
#include "client/TMailBoxManager.h"
#include "DelayProxy.h"
#include "LocalPeers.h"
#include "client/SoundPlayer.h"
#include "client/TGetMailForm.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "client/TPasswordDlg.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/FileDescriptor.h"
#include "platform/TextFile.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/ClientTestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QAction>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One message of mailbox 1 as Received reads it from the mailbox's current-message fields.
// AttachStart and AttachEnd are the numbers of its first and last attachment in the attachment
// manager: (1, 4) for a message with four parts, (0, 0) for one without.
struct StoredMessage {
    std::string From, Subject, Date;
    char Flag;
    std::int32_t AttachStart, AttachEnd;
};

// Runs the main window's mail check inside the test process and records what it shows. Modal
// dialogs, message boxes and sounds are routed through hooks, and what they saw lands in dialogs,
// sounds, statusTexts and minimized.
class MailCheckTest : public ClientTestEnvironment {
protected:
    // The hooks are installed before the main window is shown, so any box, sound or modal dialog
    // it raises already goes through them. The responder answers every box with OK, so no box
    // blocks the run.
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        // Only the file name is kept, so expectations such as "NewMail.wav" do not depend on the
        // test folder.
        SoundPlayer::SetHook([this](const std::string& path) { sounds.push_back(fs::path(path).filename().string()); });
        ModalRunner::SetHook([this](QDialog* d) { return Modal(d); });
        SeedUser();
        fs::create_directories(ProgramDir());
        // These are the two sound files the tests expect in sounds. The differing case of
        // nomail.WAV is kept in every comparison.
        WriteFile(ProgramDir() + "NewMail.wav", "RIFF");
        WriteFile(ProgramDir() + "nomail.WAV", "RIFF");
        ShowMainWindow();
        // With this on, the senders of stored messages are added to the address book, which the
        // first test counts.
        Settings.Options.AutoAddAddress = true;
    }

    // Answers each modal dialog by its objectName. Flash returns 1. PasswordDlg is filled with
    // typedPassword and accepted. Any other dialog but GetMailForm is rejected unseen. A
    // GetMailForm first records whether it opened minimized and calls onTransfer. It is then
    // either rejected at once, when runTransfers is false, or left to run.
    int Modal(QDialog* d)
    {
        const std::string name = d->objectName().toStdString();
        dialogs.push_back(name);
        if (name == "Flash")
            return 1;
        if (name == "PasswordDlg") {
            // The cast relies on the object name matching the dialog's type.
            static_cast<TPasswordDlg*>(d)->Password->setText(QString::fromStdString(typedPassword));
            return QDialog::Accepted;
        }
        if (name != "GetMailForm")
            return QDialog::Rejected;
        auto* form = static_cast<TGetMailForm*>(d);
        // Recorded before onTransfer runs, so it reflects how the dialog was opened, not what the
        // hook did to it.
        minimized.push_back(form->isMinimized());
        if (onTransfer)
            onTransfer(*form);
        // Rejecting here ends the check before any connection, which the timer and command tests
        // use to count dialogs cheaply.
        if (!runTransfers)
            return QDialog::Rejected;
        // This runs inside the modal hook, so the transfer only progresses while events are pumped
        // here. The form hides itself when the run ends, and the wait gives up after 60 seconds.
        EXPECT_TRUE(RunEventsUntil([&] { return !d->isVisible(); }, 60000)) << "the transfer did not end";
        // The last status text of each transfer; one test expects "Disconnected" after an orderly
        // end.
        statusTexts.push_back(form->Status->text().toStdString());
        return d->result();
    }

    // Main account ann (uidl.lst) and additional account 2 bob (uidl2.lst).
    void UseAccounts(std::uint16_t annPort, std::uint16_t bobPort = 0)
    {
        Settings.POP3.Server = "127.0.0.1";
        Settings.POP3.Port = annPort;
        Settings.POP3.Password = "secret";
        Settings.User.ID = "ann";
        // Deletion is reset to off at every call, so each test that wants deletion sets it after
        // calling UseAccounts.
        Settings.Options.DeleteFromHost = false;
        // A port of 0 leaves the second account slot untouched, so single-account tests check ann
        // alone.
        if (bobPort)
            Settings.MultiPOP[1] = {"127.0.0.1", "bob", "bobpw", bobPort, true, false};
    }

    // Returns the fixture folder with a trailing slash. The Python generator runs only when
    // plain.eml is missing, so repeated calls in one test reuse the same files.
    std::string Fixtures()
    {
        const std::string fx = Dir() + "fx/";
        if (!Exists(fx + "plain.eml")) {
            EXPECT_EQ(RunPython({QString(ZVK_TOOLS_DIR) + "/make_mime_fixtures.py", QString::fromStdString(fx)}), 0);
        }
        return fx;
    }

    // The server's own UIDL listing, read by Python's poplib.
    std::string ServerUidls(std::uint16_t port, const char* user, const char* password)
    {
        // The script prints the part of each UIDL line after its message number, each ending in
        // CRLF. For example "1 uid-one" becomes "uid-one\r\n", which is the layout uidl.lst is
        // compared in. A nonzero exit of Python fails the expectation, and out is returned as far
        // as it got.
        std::string out;
        EXPECT_EQ(RunPython({"-c",
                             "import poplib,sys\n"
                             "p=poplib.POP3('127.0.0.1',int(sys.argv[1]))\n"
                             "p.user(sys.argv[2]); p.pass_(sys.argv[3])\n"
                             "for l in p.uidl()[1]: sys.stdout.write(l.decode().split(' ',1)[1]+'\\r\\n')\n"
                             "p.quit()\n",
                             QString::number(port), user, password},
                            &out),
                  0);
        return out;
    }

    std::string Mailbox(const char* file) { return ReadFile(ProgramDir() + "mailbox/" + file); }
    bool MailboxHas(const char* file) { return Exists(ProgramDir() + "mailbox/" + file); }

    // Mailbox numbers start at 1, and message numbers within a mailbox also start at 1. Selecting
    // mailbox 1 changes the window's current mailbox as a side effect, and the filter test reads
    // other mailboxes the same way.
    std::vector<StoredMessage> Received()
    {
        TNMailBox& mb = *window->Mailbox;
        mb.SetCurrentMailBoxNumber(1);
        std::vector<StoredMessage> out;
        for (int i = 1; i <= mb.CurrentMailBoxMessages(); ++i) {
            mb.SetMsg_Number(i);
            out.push_back(
                {mb.Msg_From, mb.Msg_Subject, mb.Msg_Date, mb.Msg_Flag, mb.Msg_AttachStart, mb.Msg_AttachEnd});
        }
        return out;
    }

    // The unread counter kept for m0 in the settings registry, 0 when the value is absent. Mailbox
    // 1 is the one stored under m0.
    std::int32_t UnreadCount() { return TWinRegistry(SettingsKey).ReadInteger("UnreadMessages", "m0", 0); }

    // The captions of every message box shown since the last ClearMessages, in order.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> out;
        for (const auto& m : MessageService::Messages())
            out.push_back(m.Caption);
        return out;
    }

    std::string Status() { return window->StatusText().toStdString(); }

    // With deletion on, against a server listing uid-one (stored at the last
    // check) and uid-two: the known message is deleted first, then the new
    // one fetched and deleted.
    void CheckDeletingTheKnownFirstAndFetchingTheSecond();

    // Captured for the assertions: dialogs holds the object names in opening order, and sounds
    // holds the file names played. statusTexts holds each transfer's final status, and minimized
    // says, per transfer dialog, whether it opened minimized.
    std::vector<std::string> dialogs, sounds, statusTexts;
    std::vector<bool> minimized;
    // What the password dialog is filled with when the check asks for a password.
    std::string typedPassword;
    // False makes every transfer dialog return at once without transferring.
    bool runTransfers = true;
    // Called with each transfer dialog before Modal waits for it, for stopping it or checking
    // state while it is open.
    std::function<void(TGetMailForm&)> onTransfer;
};

using Strings = std::vector<std::string>;

// Dovecot announces PIPELINING; through a relay that hides it, the check takes the lock-step road.

class MailCheckRoads : public MailCheckTest, public ::testing::WithParamInterface<Pop3Road> {
protected:
    // The port of this test's road to the server.
    std::uint16_t Through(std::uint16_t serverPort)
    {
        // The relay forwards to serverPort and hides PIPELINING when the road asks for it. A port
        // of 0 means it could not listen.
        proxy = std::make_unique<DelayProxy>(serverPort, DelayProxy::Options{{}, GetParam().hidePipelining});
        EXPECT_NE(proxy->Port(), 0);
        return proxy->Port();
    }

    // Held by the fixture so the relay outlives every check the test makes through it.
    std::unique_ptr<DelayProxy> proxy;
};

// One instance of each MailCheckRoads test per entry of kPop3Roads, named by the entry's name.
INSTANTIATE_TEST_SUITE_P(Dovecot, MailCheckRoads, ::testing::ValuesIn(kPop3Roads),
                         [](const auto& info) { return std::string(info.param.name); });

// A scripted POP3 server's log-in, for the scripts below.
const std::string kLogin =
    R"(["send", "+OK ready\r\n"], ["expect", "CAPA"], ["send", "-ERR\r\n"], ["expect", "USER ann"], ["send", "+OK\r\n"],
    ["expect", "PASS secret"], ["send", "+OK\r\n"])";

void MailCheckTest::CheckDeletingTheKnownFirstAndFetchingTheSecond()
{
    // The scripted server checks each command in order. The client must send DELE 1 without any
    // RETR 1, because uid-one is already in uidl.lst, and then RETR 2 and DELE 2 before QUIT. A
    // command out of this order breaks the script.
    ScriptedServer s("[" + kLogin + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"],
        ["expect", "DELE 1"], ["send", "+OK\r\n"],
        ["expect", "RETR 2"], ["send", "+OK 24 octets\r\nSubject: two\r\n\r\nsecond\r\n.\r\n"],
        ["expect", "DELE 2"], ["send", "+OK\r\n"], ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
    ASSERT_TRUE(s.Started());
    UseAccounts(s.Port());
    Settings.Options.DeleteFromHost = true;
    // CheckMail2Click returns only after the transfer dialog has closed, because Modal waits for
    // it. The server may therefore go out of scope when this function returns.
    window->CheckMail2Click();
}

} // namespace

TEST_P(MailCheckRoads, TwoAccountsAreStoredWithAttachmentsIdentifiersAndSendersAndASecondCheckBringsNothing)
{
    DovecotServer dovecot(Dir(), {{"ann", "secret"}, {"bob", "bobpw"}});
    ASSERT_EQ(dovecot.Problem(), "");
    const std::string fx = Fixtures();
    dovecot.AddMessage("ann", "1.a", ReadFile(fx + "plain.eml"));
    dovecot.AddMessage("ann", "2.b", ReadFile(fx + "encoded.eml"));
    dovecot.AddMessage("bob", "1.a", ReadFile(fx + "mixed.eml"));
    dovecot.AddMessage("bob", "2.b", ReadFile(fx + "single.eml"));
    // Both accounts use the same port: one server holds both users, and the relay passes both
    // logins through.
    const std::uint16_t port = Through(dovecot.Port());
    UseAccounts(port, port);

    window->CheckMail2Click();

    EXPECT_EQ(Boxes(), Strings{});
    // One transfer dialog per account.
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 2);
    // The main account's text, byte for byte, as the mailbox's first messages.
    const std::string mbx = Mailbox("m0.mbx");
    // Stored messages follow one another in m0.mbx, each ended by a NUL byte. Ann's two are first,
    // byte for byte as the generator's .stored files.
    const std::string annText = ReadFile(fx + "plain.stored") + '\0' + ReadFile(fx + "encoded.stored") + '\0';
    ASSERT_GE(mbx.size(), annText.size());
    EXPECT_EQ(mbx.substr(0, annText.size()), annText);
    // Bob's mixed message follows ann's in the same file.
    EXPECT_NE(mbx.find("Plain text first part.\r\nSecond line.\r\n", annText.size()), std::string::npos);

    const auto got = Received();
    // Two messages from each account.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].From, "Jane Q. Public <jane@example.org>");
    EXPECT_EQ(got[0].Subject, "Plain hello");
    EXPECT_EQ(got[0].Date, "Tue, 15 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(got[1].From, "J\xc3\xb6rg M\xc3\xbcller <joerg@example.org>");
    EXPECT_EQ(got[1].Subject,
              "Gr\xc3\xbc\xc3\x9f"
              "e aus K\xc3\xb6ln");
    EXPECT_EQ(got[2].Subject, "Fixture \xc3\xa9t\xc3\xa9 with parts");
    // Every newly stored message carries the flag 'U'.
    for (const auto& m : got)
        EXPECT_EQ(m.Flag, 'U');
    EXPECT_EQ(std::make_pair(got[0].AttachStart, got[0].AttachEnd), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(got[1].AttachStart, got[1].AttachEnd), std::make_pair(0, 0));
    // The mixed message's four parts take attachment numbers 1 to 4, and the single one's part is
    // number 5.
    EXPECT_EQ(std::make_pair(got[2].AttachStart, got[2].AttachEnd), std::make_pair(1, 4));
    EXPECT_EQ(std::make_pair(got[3].AttachStart, got[3].AttachEnd), std::make_pair(5, 5));
    // One unread message per stored message, counted over both accounts.
    EXPECT_EQ(UnreadCount(), 4);

    // Each part in its numbered file, registered with its name and final size.
    const char* parts[] = {"mixed.1", "mixed.2", "mixed.3", "mixed.4", "single.1"};
    // The attachment number n pairs with parts[n - 1] and with the file attach/a followed by n.
    for (int n = 1; n <= 5; ++n) {
        TMIMEAttachment a;
        window->AttachmentManager->GetAttachment(n, a);
        const std::string original = ReadFile(fx + "parts/" + parts[n - 1]);
        EXPECT_EQ(a.StoragePath, ProgramDir() + "attach/a" + std::to_string(n)) << parts[n - 1];
        EXPECT_EQ(ReadFile(a.StoragePath), original) << parts[n - 1];
        EXPECT_EQ(a.Size, static_cast<std::int32_t>(original.size())) << parts[n - 1];
    }
    TMIMEAttachment first, last;
    window->AttachmentManager->GetAttachment(1, first);
    window->AttachmentManager->GetAttachment(5, last);
    EXPECT_EQ(first.FileName, "random.bin");
    EXPECT_EQ(last.FileName, "pic.png");

    // Each list equals the server's own UIDL listing, even with deletion off. The second account's
    // list is uidl2.lst, and no file named after its slot index 1 is made.
    EXPECT_EQ(Mailbox("uidl.lst"), ServerUidls(dovecot.Port(), "ann", "secret"));
    EXPECT_EQ(Mailbox("uidl2.lst"), ServerUidls(dovecot.Port(), "bob", "bobpw"));
    EXPECT_FALSE(MailboxHas("uidl1.lst"));

    // Senders: the initial joins the first name; every sender once.
    TAddressBook& book = *window->AddressBook2;
    // Four distinct senders from the four messages.
    ASSERT_EQ(book.NumEntries(), 4);
    TAddressBookEntry e;
    book.GetEntry(1, e);
    EXPECT_EQ(e.FirstName, "Jane Q.");
    EXPECT_EQ(e.LastName, "Public");
    EXPECT_EQ(e.HomeEMail, "jane@example.org");
    book.GetEntry(2, e);
    EXPECT_EQ(e.FirstName, "J\xc3\xb6rg");
    EXPECT_EQ(e.LastName, "M\xc3\xbcller");
    // In the book's file already: a program killed later keeps them.
    TAddressBook onDisk;
    // A separate book read from the program folder sees the same four entries, so they were
    // written to its file during the check.
    onDisk.SetDirectory(ProgramDir());
    EXPECT_EQ(onDisk.NumEntries(), 4);

    // One new-mail sound per account that brought mail.
    EXPECT_EQ(sounds, (Strings{"NewMail.wav", "NewMail.wav"}));
    EXPECT_EQ(Status(), "You have new mail waiting.");
    EXPECT_TRUE(window->NewMailArrived);
    // Deletion was off, so ann's server keeps both messages.
    EXPECT_EQ(dovecot.MessageCount("ann"), 2);

    // Again: nothing new, nothing stored twice, the lists as they were.
    const std::string uidl = Mailbox("uidl.lst");
    sounds.clear();
    // The second check finds every server identifier already in the lists. The mailbox bytes, the
    // lists, the unread count and the book must all stay unchanged.
    window->CheckMail2Click();
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Mailbox("m0.mbx"), mbx);
    EXPECT_EQ(Mailbox("uidl.lst"), uidl);
    EXPECT_EQ(UnreadCount(), 4);
    EXPECT_EQ(book.NumEntries(), 4);
    // A no-mail sound for each of the two accounts.
    EXPECT_EQ(sounds, (Strings{"nomail.WAV", "nomail.WAV"}));
    EXPECT_EQ(Status(), "You have no new mail waiting.");
    EXPECT_FALSE(window->NewMailArrived);
}

TEST_P(MailCheckRoads, DeleteFromServerEmptiesTheServerAfterStoring)
{
    DovecotServer dovecot(Dir(), {{"ann", "secret"}, {"bob", "bobpw"}});
    ASSERT_EQ(dovecot.Problem(), "");
    const std::string fx = Fixtures();
    dovecot.AddMessage("ann", "1.a", ReadFile(fx + "plain.eml"));
    dovecot.AddMessage("ann", "2.b", ReadFile(fx + "mixed.eml"));
    dovecot.AddMessage("bob", "1.a", ReadFile(fx + "encoded.eml"));
    const std::uint16_t port = Through(dovecot.Port());
    UseAccounts(port, port);
    Settings.Options.DeleteFromHost = true;
    Settings.MultiPOP[1].DeleteFromHost = true;
    // Taken before the check, because afterwards the server holds nothing to list.
    const std::string listed = ServerUidls(dovecot.Port(), "ann", "secret");

    window->CheckMail2Click();

    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Received().size(), 3u);
    // Each message was deleted only after being stored, and both accounts end with an empty
    // server.
    EXPECT_EQ(dovecot.MessageCount("ann"), 0);
    EXPECT_EQ(dovecot.MessageCount("bob"), 0);
    // The list is that of the server's last listing.
    EXPECT_EQ(Mailbox("uidl.lst"), listed);
}

TEST_F(MailCheckTest, WrongPasswordShowsOneBoxAndStoresNothing)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("1.a", ReadFile(Fixtures() + "plain.eml"));
    UseAccounts(dovecot.Port());
    Settings.POP3.Password = "wrong";

    window->CheckMail2Click();

    // A rejected login raises exactly one box.
    ASSERT_EQ(Boxes(), Strings{"Access Denied Error"});
    EXPECT_EQ(MessageService::Messages()[0].Type, MsgDlgType::Error);
    // The general text, then the server's own reason with its RFC 2449 code.
    const std::string& text = MessageService::Messages()[0].Text;
    // rfind with position 0 tests whether the text starts with the general message.
    EXPECT_EQ(text.rfind("The server rejected the login", 0), 0u) << text;
    // Two CRs separate the general text from the server's reason.
    EXPECT_NE(text.find("\r\rAccess Denied: -ERR [AUTH] "), std::string::npos) << text;
    EXPECT_EQ(Received().size(), 0u);
    EXPECT_EQ(UnreadCount(), 0);
    EXPECT_EQ(Mailbox("uidl.lst"), "");
    EXPECT_EQ(dovecot.MessageCount(), 1);
    // A failed check still plays the no-mail sound.
    EXPECT_EQ(sounds, Strings{"nomail.WAV"});
    EXPECT_EQ(Status(), "Mail check failed: Access Denied Error");
}

TEST_F(MailCheckTest, AnEmptyPasswordIsAskedForEachCheckAndNeverKept)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("1.a", ReadFile(Fixtures() + "plain.eml"));
    UseAccounts(dovecot.Port());
    Settings.POP3.Password.clear();
    // Each check's password dialog is answered with this.
    typedPassword = "secret";

    window->CheckMail2Click();
    window->CheckMail2Click();

    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "PasswordDlg"), 2);
    // The second check asks again but stores nothing new, because the first check recorded the
    // message's identifier.
    EXPECT_EQ(Received().size(), 1u);
    EXPECT_EQ(Settings.POP3.Password, "");
    // The typed password appears nowhere in the settings file.
    EXPECT_EQ(ReadFile(RegistryPath()).find("secret"), std::string::npos);
}

TEST_F(MailCheckTest, ClosedPortIsRejectedAndTheNextAccountStillRuns)
{
    DovecotServer dovecot(Dir(), {{"ann", "secret"}, {"bob", "bobpw"}});
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("bob", "1.a", ReadFile(Fixtures() + "plain.eml"));
    // Nothing listens on the free port, so ann's connection is refused while bob's account still
    // runs.
    UseAccounts(FreeLocalPort(), dovecot.Port());

    window->CheckMail2Click();

    EXPECT_EQ(Boxes(), Strings{"Connection Rejected Error"});
    EXPECT_EQ(Received().size(), 1u);
    // Ann's failed account sounds no-mail, bob's sounds new mail, and the status follows the last
    // account.
    EXPECT_EQ(sounds, (Strings{"nomail.WAV", "NewMail.wav"}));
    EXPECT_EQ(Status(), "You have new mail waiting.");
}

TEST_F(MailCheckTest, AServerThatDiesMidMessageLosesNothingAndTheMessageComesNextTime)
{
    const std::string first = "Subject: one\r\n\r\nfirst\r\n";
    const std::string second = "Subject: two\r\n\r\nsecond\r\n";
    {
        // The server answers RETR 1 completely, sends only part of the second message, and then
        // resets the connection. The block ends the server before the checks below.
        ScriptedServer s("[" + kLogin + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"],
            ["expect", "RETR 1"], ["send", "+OK 22 octets\r\nSubject: one\r\n\r\nfirst\r\n.\r\n"],
            ["expect", "RETR 2"], ["send", "+OK 24 octets\r\nSubject: two\r\n\r\nsec"], ["reset"]])");
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        Settings.Options.DeleteFromHost = true;
        window->CheckMail2Click();
    }
    EXPECT_EQ(Boxes(), Strings{"Premature Disconnect Error"});
    // Only the complete first message is stored; nothing of the cut one.
    EXPECT_EQ(Mailbox("m0.mbx"), first + '\0');
    // Only the stored message is recorded; its deletion waited for its group, which the reset ended.
    EXPECT_EQ(Mailbox("uidl.lst"), "uid-one\r\n");
    MessageService::ClearMessages();
    // That script expects DELE 1 before RETR 2, so it passes only if the deletion of uid-one was
    // indeed left for this check.
    CheckDeletingTheKnownFirstAndFetchingTheSecond();
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Mailbox("m0.mbx"), first + '\0' + second + '\0');
    EXPECT_EQ(Mailbox("uidl.lst"), "uid-one\r\nuid-two\r\n");
    // One unread message from each check.
    EXPECT_EQ(UnreadCount(), 2);
}

TEST_F(MailCheckTest, AMessageTooLargeToReadIsLeftOnTheServerToldOnceAndTheNextOneStillComes)
{
    // 66,000 lines of 1,024 bytes: past the text a message may hold in memory.
    const std::string line = std::string(1022, 'x') + "\\r\\n";
    {
        ScriptedServer s("[" + kLogin + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 uid-big\r\n2 uid-two\r\n.\r\n"],
            ["expect", "RETR 1"], ["send", "+OK\r\nFrom: big@example.org\r\nSubject: big\r\n\r\n"],
            ["flood", 66000, ")" +
                         line + R"("], ["send", ".\r\n"],
            ["expect", "RETR 2"], ["send", "+OK\r\nSubject: two\r\n\r\nsecond\r\n.\r\n"],
            ["expect", "DELE 2"], ["send", "+OK\r\n"], ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        Settings.Options.DeleteFromHost = true;
        window->CheckMail2Click();
    }
    ASSERT_EQ(Boxes(), Strings{"Messages Left on the Server"});
    const std::string& told = MessageService::Messages()[0].Text;
    // The box names the refused message by sender, subject and the size limit.
    for (const char* part : {"From: big@example.org", "Subject: big", "larger than 67108864 bytes"})
        EXPECT_NE(told.find(part), std::string::npos) << told;
    EXPECT_EQ(Mailbox("m0.mbx"), std::string("Subject: two\r\n\r\nsecond\r\n") + '\0');
    // The refused identifier is kept in a list of its own, readable and writable by the owner
    // only.
    EXPECT_EQ(Mailbox("uidl-refused.lst"), "uid-big\r\n");
    EXPECT_EQ(fs::status(ProgramDir() + "mailbox/uidl-refused.lst").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The next check neither fetches it, nor deletes it, nor tells again.
    MessageService::ClearMessages();
    {
        // The server lists only uid-big and expects QUIT right after UIDL. Any RETR or DELE of it
        // would break the script.
        ScriptedServer s("[" + kLogin + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 uid-big\r\n.\r\n"],
            ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        Settings.Options.DeleteFromHost = true;
        window->CheckMail2Click();
    }
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Mailbox("uidl-refused.lst"), "uid-big\r\n");
}

TEST_F(MailCheckTest, TheErrorBoxCarriesTheComponentsOwnReason)
{
    const struct {
        const char* name;
        std::string script;
        std::string reason;
    } rows[] = {
        {"a listing past the limit",
         R"(["expect", "UIDL"], ["send", "+OK\r\n"], ["flood", 250001, "junk\r\n"], ["send", ".\r\n"], ["sleep", 5])",
         "The server lists more than 250000 messages"},
        {"a line that is no status where one is due",
         R"(["expect", "UIDL"], ["send", "+OK\r\n1 uid-one\r\n.\r\n"], ["expect", "RETR 1"],
            ["send", "HTTP/1.1 200 OK\r\n"], ["sleep", 5])",
         "The server sent \"HTTP/1.1 200 OK\" where a POP3 status line (+OK or -ERR) was due"},
    };
    for (const auto& r : rows) {
        MessageService::ClearMessages();
        {
            // Each row gets a fresh server, ended by the block before the box is checked.
            ScriptedServer s("[" + kLogin + ", " + r.script + "]");
            ASSERT_TRUE(s.Started()) << r.name;
            UseAccounts(s.Port());
            Settings.Options.DeleteFromHost = true;
            window->CheckMail2Click();
        }
        // Both rows end in the same box caption; only the reason in its text differs.
        ASSERT_EQ(Boxes(), Strings{"Unexpected Response Error"}) << r.name;
        const std::string& text = MessageService::Messages()[0].Text;
        // The general text stays; the server's reason follows it.
        EXPECT_EQ(text.rfind("An unexpected response was received", 0), 0u) << r.name << ": " << text;
        EXPECT_NE(text.find(r.reason), std::string::npos) << r.name << ": " << text;
    }
}

TEST_F(MailCheckTest, AFailedStoreIsShownOnceAndTheMessageStaysOnTheServerForTheNextCheck)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("1.a", ReadFile(Fixtures() + "plain.eml"));
    dovecot.AddMessage("2.b", ReadFile(Fixtures() + "encoded.eml"));
    UseAccounts(dovecot.Port());
    Settings.Options.DeleteFromHost = true;
    // A message file that cannot be written to, even by root.
    const std::string mbx = ProgramDir() + "mailbox/m0.mbx";
    fs::remove(mbx);
    // A folder where m0.mbx should be cannot be opened as a file, whatever the process's rights.
    fs::create_directory(mbx);

    window->CheckMail2Click();

    ASSERT_EQ(Boxes(), Strings{"Unexpected Error"});
    EXPECT_NE(MessageService::Messages()[0].Text.find("m0.mbx"), std::string::npos)
        << MessageService::Messages()[0].Text;
    // With deletion on, nothing is deleted on the server, nothing is recorded and nothing is
    // counted as unread, because no message was stored.
    EXPECT_EQ(dovecot.MessageCount(), 2);
    EXPECT_EQ(Mailbox("uidl.lst"), "");
    EXPECT_EQ(UnreadCount(), 0);
    EXPECT_EQ(Status(), "Mail check failed: Unexpected Error");

    fs::remove(mbx);
    // Once the file is restored empty, the next check stores both messages and only then deletes
    // them.
    WriteFile(mbx, "");
    MessageService::ClearMessages();
    window->CheckMail2Click();
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Received().size(), 2u);
    EXPECT_EQ(dovecot.MessageCount(), 0);
}

TEST_F(MailCheckTest, ADamagedMailboxIsNamedInTheBoxWithTheRepairAndLeftAsItIs)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("1.a", ReadFile(Fixtures() + "plain.eml"));
    UseAccounts(dovecot.Port());
    Settings.Options.DeleteFromHost = true;
    const std::string idx = ProgramDir() + "mailbox/m0.idx";
    std::string header(267, '\0');
    // The header claims three messages while the index holds no records.
    header[264] = 3; // three messages, no record of any
    struct Row {
        const char* name;
        std::string idx;
    };
    // Two kinds of damage: a count that outruns the records, and an index made only of one
    // repeated byte.
    for (const Row& row : {Row{"count-beyond-its-records", header}, Row{"garbage-index", std::string(700, '\x7f')}}) {
        WriteFile(idx, row.idx);
        MessageService::ClearMessages();
        window->CheckMail2Click();
        // Exactly one box per damaged index.
        ASSERT_EQ(MessageService::Messages().size(), 1u) << row.name;
        const std::string text = MessageService::Messages()[0].Text;
        // The box names the damaged mailbox file and the repair tool.
        EXPECT_NE(text.find(ProgramDir() + "mailbox/m0.mbx"), std::string::npos) << row.name << ": " << text;
        EXPECT_NE(text.find("Fenlow's Repair Index"), std::string::npos) << row.name << ": " << text;
        // The index is left byte for byte as it was, and the message stays on the server.
        EXPECT_EQ(ReadFile(idx), row.idx) << row.name;
        EXPECT_EQ(dovecot.MessageCount(), 1) << row.name;
    }
}

TEST_F(MailCheckTest, MessagesStoredBeforeAStopAreDeletedOnTheServerAtTheNextCheck)
{
    Settings.Options.DeleteFromHost = true;
    const std::string listing = R"(["expect", "UIDL"], ["send", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"])";
    {
        // Stop pressed while the second message arrives.
        ScriptedServer s("[" + kLogin + ", " + listing + R"(,
            ["expect", "RETR 1"], ["send", "+OK 22 octets\r\nSubject: one\r\n\r\nfirst\r\n.\r\n"],
            ["expect", "RETR 2"], ["send", "+OK 24 octets\r\n"], ["sleep", 2]])");
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        Settings.Options.DeleteFromHost = true;
        // After the first message is stored, one message is left, and the stop is pressed while
        // the second is still due.
        onTransfer = [](TGetMailForm& f) {
            // The first message is in: the second is on its way.
            EXPECT_TRUE(RunEventsUntil([&] { return f.MessagesLeft->text() == "Messages left: 1"; }, 20000));
            f.StopClick();
        };
        window->CheckMail2Click();
    }
    // A stop raises no box.
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Received().size(), 1u);
    EXPECT_EQ(Mailbox("uidl.lst"), "uid-one\r\n");
    // Cleared so the following check runs to its end.
    onTransfer = nullptr;
    // That script expects DELE 1 first, so the first message's deletion waited for the next check.
    CheckDeletingTheKnownFirstAndFetchingTheSecond();
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Received().size(), 2u);
    EXPECT_EQ(Mailbox("uidl.lst"), "uid-one\r\nuid-two\r\n");
}

TEST_F(MailCheckTest, KillsDuringACheckFetchAtMostOneGroupAgainEachAndLoseNothing)
{
    constexpr int kMessages = 150;
    constexpr int kGroup = 8;
    constexpr int kKills = 10;
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    for (int i = 1; i <= kMessages; ++i)
        dovecot.AddMessage(std::to_string(i) + ".m",
                           "Subject: m" + std::to_string(i) + "\r\n\r\nbody " + std::to_string(i) + "\r\n");
    // A fixed seed makes the kill points the same in every run of the test.
    std::mt19937 rng(16);
    int kills = 0;
    int exitCode = -1;
    // Up to ten killed runs, then one left to finish. The loop stops as soon as a run exits with
    // 0.
    for (int run = 0; run <= kKills && exitCode != 0; ++run) {
        QProcess child;
        // The child checks ann directly on the server's port with groups of 8 and writes into the
        // same program folder this window reads.
        child.start(ZVK_MAIL_CHECK_CHILD, {QString::number(dovecot.Port()), QString::number(kGroup)});
        ASSERT_TRUE(child.waitForStarted());
        // Killed after a few stored messages, mid-group or right after a commit.
        const int killAfter = run < kKills ? std::uniform_int_distribution<int>(kGroup, 4 * kGroup)(rng) : -1;
        int stored = 0;
        while (child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(100);
            while (child.canReadLine())
                stored += child.readLine() == "stored\n";
            if (killAfter > 0 && stored >= killAfter) {
                ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 2000)(rng)));
                child.kill();
                child.waitForFinished();
                ++kills;
                // Whatever the kill left opens cleanly (an interrupted append is rolled back).
                EXPECT_NO_THROW(window->Mailbox->SetCurrentMailBoxNumber(1)) << "after kill " << kills;
                break;
            }
        }
        child.waitForFinished();
        // A killed child does not exit normally, so exitCode keeps its last value, -1 until a run
        // ends on its own.
        if (child.exitStatus() == QProcess::NormalExit)
            exitCode = child.exitCode();
        // On exit code 1 the child has written its boxes' text to stderr, which is shown here.
        EXPECT_NE(exitCode, 1) << child.readAllStandardError().toStdString();
    }
    ASSERT_EQ(exitCode, 0) << "no check ran to its end";

    // Every message once, at most one group again per kill; the server emptied.
    std::map<std::string, int> copies;
    int total = 0;
    for (const auto& m : Received()) {
        ++copies[m.Subject];
        ++total;
    }
    for (int i = 1; i <= kMessages; ++i)
        EXPECT_GE(copies["m" + std::to_string(i)], 1) << "m" << i << " was lost";
    // Each kill may cost at most one group again. With 10 kills, at most 80 messages may be stored
    // twice.
    EXPECT_LE(total - kMessages, kills * kGroup) << kills << " kills";
    // No subject beyond the 150 sent.
    EXPECT_EQ(copies.size(), std::size_t(kMessages));
    EXPECT_EQ(dovecot.MessageCount(), 0);
    // Without at least one kill the test would prove nothing about interruption.
    EXPECT_GT(kills, 0);
}

TEST_F(MailCheckTest, IdentifierListsArePrivate)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("1.a", ReadFile(Fixtures() + "plain.eml"));
    UseAccounts(dovecot.Port());
    window->CheckMail2Click();
    EXPECT_EQ(Received().size(), 1u);
    // 0600: the identifier list is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(ProgramDir() + "mailbox/uidl.lst").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MailCheckTest, AnIdentifierListThatIsNoFileStopsThatAccountBeforeAnythingIsFetched)
{
    DovecotServer dovecot(Dir(), {{"ann", "secret"}, {"bob", "bobpw"}});
    ASSERT_EQ(dovecot.Problem(), "");
    const std::string fx = Fixtures();
    dovecot.AddMessage("ann", "1.a", ReadFile(fx + "plain.eml"));
    dovecot.AddMessage("ann", "2.b", ReadFile(fx + "encoded.eml"));
    UseAccounts(dovecot.Port(), dovecot.Port());
    Settings.Options.DeleteFromHost = true;
    const std::string list = ProgramDir() + "mailbox/uidl.lst";
    struct Row {
        const char* name;
        std::function<void()> plant;
    } rows[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"link-to-dev-zero", [&] { ASSERT_EQ(::symlink("/dev/zero", list.c_str()), 0); }},
        {"folder", [&] { fs::create_directory(list); }},
    };
    int bobsMessages = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.plant();
        // symlink_status examines the link itself rather than its target, so the link row checks
        // that the link stays a link.
        const fs::file_status planted = fs::symlink_status(list);
        // One new message for bob in each row, so his stored count grows by one each time.
        dovecot.AddMessage("bob", std::string(row.name) + ".a", ReadFile(fx + "single.eml"));
        ++bobsMessages;
        MessageService::ClearMessages();
        dialogs.clear();

        window->CheckMail2Click();

        ASSERT_EQ(MessageService::Messages().size(), 1u);
        // The single box is the text for a list that is not a regular file.
        EXPECT_EQ(MessageService::Messages()[0].Text, NotRegularFileText(list));
        EXPECT_EQ(MessageService::Messages()[0].Type, MsgDlgType::Error);
        // Nothing of ann's stored, nothing deleted on her server, her list left as it stands.
        EXPECT_EQ(dovecot.MessageCount("ann"), 2);
        EXPECT_EQ(fs::symlink_status(list).type(), planted.type());
        // Bob's account is checked after it.
        EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 2);
        EXPECT_EQ(Received().size(), std::size_t(bobsMessages));
        EXPECT_EQ(Mailbox("uidl2.lst"), ServerUidls(dovecot.Port(), "bob", "bobpw"));
        // Removed before the next row plants its own kind.
        fs::remove(list);
    }
    // A missing list is an empty one: her messages come now.
    MessageService::ClearMessages();
    window->CheckMail2Click();
    EXPECT_EQ(Boxes(), Strings{});
    // With the list gone, ann's two messages come now, in addition to bob's.
    EXPECT_EQ(Received().size(), std::size_t(bobsMessages + 2));
    EXPECT_EQ(dovecot.MessageCount("ann"), 0);
}

TEST_P(MailCheckRoads, KillListDeletesMatchingMessagesOnAServerWithUidl)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    const std::string fx = Fixtures();
    dovecot.AddMessage("1.a", ReadFile(fx + "garbage.eml"));
    dovecot.AddMessage("2.b", ReadFile(fx + "plain.eml"));
    UseAccounts(Through(dovecot.Port()));
    Settings.AdvOptions.UseKillFile = true;
    // An entry of blanks alone would kill every message.
    WriteFile(ProgramDir() + "mailbox/KillFile", "\r\n   \r\ngarbage offer\r\n");

    window->CheckMail2Click();

    EXPECT_EQ(Boxes(), Strings{});
    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Subject, "Plain hello");
    // The killed message was deleted. The kept one stays because deletion is off.
    EXPECT_EQ(dovecot.MessageCount(), 1);
    // The killed message's sender is not added to the book.
    EXPECT_EQ(window->AddressBook2->NumEntries(), 1);
}

TEST_F(MailCheckTest, KillEntriesMatchAnyWholeHeaderLineButNeverOnlyItsName)
{
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    // Every message gets the same sender and recipient. Only the extra headers and the body
    // differ.
    const auto message = [](const std::string& headers, const std::string& body) {
        return "From: Spam <spam@example.net>\r\nTo: ann@example.org\r\n" + headers + "\r\n\r\n" + body + "\r\n";
    };
    dovecot.AddMessage("1.a", message("Subject: BUY CHEAP PILLS 0", "Buy now."));
    dovecot.AddMessage("2.b", message("Subject: hello\r\nX-Trap: caught", "Trapped."));
    // This message carries the killing words only in its body.
    dovecot.AddMessage("3.c", message("Subject: about traps", "X-Trap: caught\r\nSubject: BUY CHEAP"));
    UseAccounts(dovecot.Port());
    Settings.AdvOptions.UseKillFile = true;
    // Kill lists written with header names; "subject" alone names a header of every message.
    WriteFile(ProgramDir() + "mailbox/KillFile", "subject\r\nSubject: BUY CHEAP\r\nx-trap: CAUGHT\r\n");

    window->CheckMail2Click();

    EXPECT_EQ(Boxes(), Strings{});
    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Subject, "about traps") << "the body is not looked at";
    EXPECT_EQ(dovecot.MessageCount(), 1) << "killed messages are deleted on a server with UIDL";
}

TEST_F(MailCheckTest, FiltersAfterACheckMoveNewMailIntoTheUserMailboxesInOrder)
{
    RegisterClientWindows();
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    const std::string fx = Fixtures();
    dovecot.AddMessage("1.a", ReadFile(fx + "garbage.eml"));
    dovecot.AddMessage("2.b", ReadFile(fx + "plain.eml"));
    dovecot.AddMessage("3.c", ReadFile(fx + "encoded.eml"));
    UseAccounts(dovecot.Port());
    // The two added mailboxes become numbers 5 and 6, after the four standard ones.
    MailboxListEditor editor = ProgramMailboxListEditor(*window->Mailbox);
    ASSERT_EQ(editor.Add("work", "Work"), "");
    ASSERT_EQ(editor.Add("spam", "Spam"), "");
    // "hello" matches the plain message's subject, and the second entry matches the encoded
    // message's sender.
    WriteFile(ProgramDir() + "mailbox/work.fil", "hello\r\njoerg@\r\n");
    // Matches every message; the first mailbox in list order wins.
    WriteFile(ProgramDir() + "mailbox/spam.fil", "ANN@example\r\n");
    // Filters of the standard mailboxes are never used.
    WriteFile(ProgramDir() + "mailbox/m3.fil", "a\r\n");
    Settings.AdvOptions.UseFilters = true;

    bool done = false;
    // The callback is called once the check and its filter run have both ended.
    window->CheckMail2Click([&] { done = true; });
    ASSERT_TRUE(RunEventsUntil([&] { return done; }, 60000)) << "the check and its filter run did not end";

    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_FALSE(ClientContext::Busy());
    // The setup menu is enabled again after the run.
    EXPECT_TRUE(window->Menu("Setup2")->menuAction()->isEnabled());
    // Every new message was moved out of mailbox 1.
    EXPECT_EQ(Received().size(), 0u);
    TNMailBox& mb = *window->Mailbox;
    auto subjects = [&](int n) {
        mb.SetCurrentMailBoxNumber(n);
        Strings out;
        for (int i = 1; i <= mb.CurrentMailBoxMessages(); ++i) {
            mb.SetMsg_Number(i);
            out.push_back(mb.Msg_Subject);
        }
        return out;
    };
    EXPECT_EQ(subjects(4), Strings{});
    // The newest message first, as the list of mailbox 1 shows them.
    EXPECT_EQ(subjects(5), (Strings{"Gr\xc3\xbc\xc3\x9f"
                                    "e aus K\xc3\xb6ln",
                                    "Plain hello"}));
    // Work's entries miss the garbage message, so the filter that matches everything takes it.
    EXPECT_EQ(subjects(6), Strings{"GARBAGE offer"});
    TWinRegistry reg(SettingsKey);
    // The unread counts move with the messages: m0 has none left, work 2 and spam 1.
    EXPECT_EQ(reg.ReadInteger("UnreadMessages", "m0", -1), 0);
    EXPECT_EQ(reg.ReadInteger("UnreadMessages", "work", -1), 2);
    EXPECT_EQ(reg.ReadInteger("UnreadMessages", "spam", -1), 1);
    bool box1 = false;
    // Mailbox 1's window, opened by the check, is open again after the filters ran.
    for (TChildForm* c : window->Children())
        box1 |= c->Kind() == TChildKind::MailboxWindow && c->MailboxNumber() == 1;
    EXPECT_TRUE(box1) << "the window of mailbox 1 the check opened is open again";
}

TEST_F(MailCheckTest, WithoutUidlStoredMessagesAreRecordedSoTheNextCheckSkipsThem)
{
    Settings.AdvOptions.UseKillFile = true;
    WriteFile(ProgramDir() + "mailbox/KillFile", "garbage\r\n");
    // The server refuses UIDL, so the client uses STAT to learn there are three messages.
    const std::string stat =
        R"(["expect", "UIDL"], ["send", "-ERR no\r\n"], ["expect", "STAT"], ["send", "+OK 3 300\r\n"])";
    // The server's reply to TOP n 0, or with body to RETR n.
    const auto reply = [](const char* command, const char* uid, const char* subject, const char* body = "") {
        // Builds one script step with a leading comma. Its reply carries an X-UIDL header and a
        // subject, and the body is passed in escaped form so the JSON carries CRLF.
        return std::string(R"(, ["expect", ")") + command + R"("], ["send", "+OK\r\nX-UIDL: )" + uid +
               R"(\r\nSubject: )" + subject + R"(\r\n\r\n)" + body + R"(.\r\n"])";
    };
    const std::string quit = R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])";
    {
        // Each message's header is read with TOP. The Garbage one is killed by the kill entry,
        // with letter case ignored, so only messages 1 and 3 are retrieved.
        ScriptedServer s("[" + kLogin + ", " + stat + reply("TOP 1 0", "x-one", "one") +
                         reply("RETR 1", "x-one", "one", "first\\r\\n") + reply("TOP 2 0", "x-two", "Garbage") +
                         reply("TOP 3 0", "x-three", "three") + reply("RETR 3", "x-three", "three", "third\\r\\n") +
                         quit);
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        window->CheckMail2Click();
    }
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Received().size(), 2u);
    // Only the stored messages are recorded, under their X-UIDL values.
    EXPECT_EQ(Mailbox("uidl.lst"), "x-one\r\nx-three\r\n");
    {
        // The second script has no RETR steps. The known messages are skipped after their headers,
        // and the killed one is killed again.
        ScriptedServer s("[" + kLogin + ", " + stat + reply("TOP 1 0", "x-one", "one") +
                         reply("TOP 2 0", "x-two", "Garbage") + reply("TOP 3 0", "x-three", "three") + quit);
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        window->CheckMail2Click();
    }
    EXPECT_EQ(Boxes(), Strings{});
    EXPECT_EQ(Received().size(), 2u);
    // The transfer's last status after an orderly QUIT.
    EXPECT_EQ(statusTexts.back(), "Disconnected");
}

TEST_F(MailCheckTest, WithoutUidlATooLargeMessageIsRememberedByItsXUidl)
{
    // Shared by both checks: the UIDL refusal, STAT and the header of message 1, with the
    // identifier x-big.
    const std::string login = "[" + kLogin + R"(, ["expect", "UIDL"], ["send", "-ERR no\r\n"], ["expect", "STAT"],
        ["send", "+OK 1 100\r\n"], ["expect", "TOP 1 0"], ["send", "+OK\r\nX-UIDL: x-big\r\nSubject: big\r\n\r\n.\r\n"])";
    const std::string quit = R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])";
    {
        // The flood is 66,000 lines of 1,024 bytes, as in the test with UIDL, which is past the
        // size limit.
        ScriptedServer s(login + R"(, ["expect", "RETR 1"], ["send", "+OK\r\nX-UIDL: x-big\r\nSubject: big\r\n\r\n"],
            ["flood", 66000, ")" +
                         std::string(1022, 'x') + R"(\r\n"], ["send", ".\r\n"])" + quit);
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        window->CheckMail2Click();
    }
    EXPECT_EQ(Boxes(), Strings{"Messages Left on the Server"});
    EXPECT_EQ(Received().size(), 0u);
    EXPECT_EQ(Mailbox("uidl-refused.lst"), "x-big\r\n");
    MessageService::ClearMessages();
    {
        // No RETR follows the header, so the message is known as refused by its X-UIDL alone.
        ScriptedServer s(login + quit);
        ASSERT_TRUE(s.Started());
        UseAccounts(s.Port());
        window->CheckMail2Click();
    }
    EXPECT_EQ(Boxes(), Strings{});
}

TEST_F(MailCheckTest, TheTimerCountsDownAndATickDuringATransferWaitsForItsEnd)
{
    // Transfer dialogs return at once, so each tick's check costs only a dialog.
    runTransfers = false;
    UseAccounts(FreeLocalPort());
    Settings.Options.AutoCheckMail = true;
    Settings.Options.AutoCheckMinutes = 3;
    window->MinutesLeft = 3;
    // With 3 minutes left, two ticks do not check, the third does, and the countdown restarts at
    // the configured 3.
    window->SystemTimerTimer();
    window->SystemTimerTimer();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 0);
    window->SystemTimerTimer();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 1);
    EXPECT_EQ(window->MinutesLeft, 3);
    EXPECT_TRUE(window->SystemTimer->isActive());

    // A check asked by hand starts the countdown again: a minute was left before it, all three after it.
    window->SystemTimerTimer();
    window->SystemTimerTimer();
    window->CheckMail2Click();
    // Lets the check asked by hand run before the next ticks.
    QApplication::processEvents();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 2);
    // After the check by hand, two ticks open nothing and the third does.
    window->SystemTimerTimer();
    window->SystemTimerTimer();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 2);
    window->SystemTimerTimer();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 3);

    // The timer is off while a transfer dialog is open.
    onTransfer = [this](TGetMailForm&) { EXPECT_FALSE(window->SystemTimer->isActive()); };
    {
        // While this lives, ticks that fall due open no dialog. The waiting check starts when it
        // ends and events run.
        WorkInProgress sending;
        for (int i = 0; i < 3; ++i)
            window->SystemTimerTimer();
        EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 3);
    }
    QApplication::processEvents();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 4);

    // With automatic checks off, no tick opens a check.
    Settings.Options.AutoCheckMail = false;
    for (int i = 0; i < 5; ++i)
        window->SystemTimerTimer();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 4);
}

TEST_F(MailCheckTest, CommandsStartTheCheckAndAHiddenWindowGetsAMinimizedDialog)
{
    runTransfers = false;
    UseAccounts(FreeLocalPort());
    window->Button("CheckMailBtn")->click();
    window->MenuItem("CheckMail2")->trigger();
    window->MainWindowVisible = false;
    window->MenuItem("CheckMail1")->trigger();
    // Only the third command, given while the main window is hidden, opens its dialog minimized.
    EXPECT_EQ(minimized, (std::vector<bool>{false, false, true}));

    // A stop before the log-in: no box, the next account follows.
    Settings.MultiPOP[0] = {"127.0.0.1", "bob", "bobpw", FreeLocalPort(), true, false};
    runTransfers = true;
    int transfers = 0;
    // The first transfer is stopped before its login, and the second runs into its closed port.
    onTransfer = [&](TGetMailForm& f) {
        if (transfers++ == 0)
            f.StopClick();
    };
    window->CheckMail2Click();
    EXPECT_EQ(transfers, 2);
    // The stopped account shows no box. Only the refused connection of the second one does.
    EXPECT_EQ(Boxes(), Strings{"Connection Rejected Error"});
}

TEST_F(MailCheckTest, ACheckAskedForWhileOneShowsItsDialogIsServedByIt)
{
    UseAccounts(FreeLocalPort());
    int transfers = 0;
    bool served = false;
    onTransfer = [&](TGetMailForm&) {
        if (transfers++ > 0)
            return;
        // A check asked for while a dialog is up gets its callback at once and opens no dialog of
        // its own.
        window->CheckMail2Click([&] { served = true; });
        EXPECT_TRUE(served) << "told at once, as the check that runs serves it";
    };
    window->CheckMail2Click();
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(Boxes(), Strings{"Connection Rejected Error"});
}

TEST_F(MailCheckTest, AutoCheckStartChecksAtStartUp)
{
    window.reset();
    // Written before the new window is built, so the window finds the setting at start-up.
    TWinRegistry(BuildSettingsKey()).WriteBool("Options", "AutoCheckStart", true);
    runTransfers = false;
    window = std::make_unique<TMailMainForm>();
    window->show();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 1);
}

TEST_F(MailCheckTest, AStartUpCheckWithFiltersStillReopensTheWindowsOfTheLastExit)
{
    // The windows the last exit saved, topmost first (5 and 6 are user mailboxes).
    const struct {
        const char* name;
        std::vector<int> saved;
        bool managerOpen;
        std::vector<int> open;
    } cases[] = {
        {"two user mailboxes, no manager", {6, 5}, false, {1, 5, 6}},
        {"pending, received and a user mailbox with the manager", {4, 1, 5}, true, {1, 4, 5}},
    };
    RegisterClientWindows();
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    MailboxListEditor editor = ProgramMailboxListEditor(*window->Mailbox);
    ASSERT_EQ(editor.Add("work", "Work"), "");
    ASSERT_EQ(editor.Add("home", "Home"), "");
    // "hello" matches the plain message, so each case's new message is filed into mailbox 5.
    WriteFile(ProgramDir() + "mailbox/work.fil", "hello\r\n");
    int filed = 0;
    for (const auto& c : cases) {
        // One new message per case; filed counts how many mailbox 5 should hold.
        dovecot.AddMessage(std::to_string(filed) + ".a", ReadFile(Fixtures() + "plain.eml"));
        ++filed;
        // Enough messages in Messages Received that the filter run takes many steps.
        TNMailBox& received = *window->Mailbox;
        received.SetCurrentMailBoxNumber(1);
        // 300 messages that match no filter, appended to mailbox 1 so the filter run takes many
        // steps.
        for (int n = 0; n < 300; ++n) {
            received.Msg_From = "seed@example.org";
            received.Msg_Subject = "kept " + std::to_string(n);
            received.Msg_Date = "Mon, 14 Dec 2026 10:00:00 +0000";
            received.Msg_Flag = 'V';
            received.Msg_AttachStart = received.Msg_AttachEnd = 0;
            received.Msg_Text = {"From: seed@example.org", "Subject: kept", "", "body"};
            received.AppendMessage();
        }

        // The old window is gone before the settings and the registry are written, and the new
        // window starts from what is written.
        window.reset();
        dialogs.clear();
        UseAccounts(dovecot.Port());
        Settings.Options.AutoCheckStart = true;
        Settings.AdvOptions.UseFilters = true;
        Settings.AdvOptions.SaveOpenWindows = true;
        SaveSettings();
        TWinRegistry reg(BuildSettingsKey());
        // The saved window list: a count, then one numbered value per window in the order given.
        reg.WriteInteger("SavedChildWindows", "NrOfOpenMailboxes", static_cast<int>(c.saved.size()));
        for (std::size_t k = 0; k < c.saved.size(); ++k)
            reg.WriteInteger("SavedChildWindows", "OpenMBWindow" + std::to_string(k + 1), c.saved[k]);
        reg.WriteBool("MailBox", "MailBoxManagerOpen", c.managerOpen);

        window = std::make_unique<TMailMainForm>();
        window->show();
        Settle();
        // The open mailbox window numbers, sorted, and whether the manager is open.
        const auto shown = [&] {
            std::pair<std::vector<int>, bool> s{{}, false};
            for (TChildForm* w : window->Children()) {
                if (w->Kind() == TChildKind::MailboxWindow)
                    s.first.push_back(w->MailboxNumber());
                s.second = s.second || w->Kind() == TChildKind::MailboxManager;
            }
            std::sort(s.first.begin(), s.first.end());
            return s;
        };
        // The filter run after the check goes on in steps of its own; while it
        // runs, the windows of the last exit are not back yet. They come a few
        // steps after its end: waited for until they are back.
        std::vector<int> openDuringRun;
        EXPECT_TRUE(RunEventsUntil(
            [&] {
                // Once the run is over, the wait lasts until exactly the expected windows are
                // shown.
                if (!ClientContext::Busy())
                    return shown() == std::pair{c.open, c.managerOpen};
                for (TChildForm* w : window->Children()) {
                    // 0 for the manager
                    const int n = w->Kind() == TChildKind::MailboxWindow ? w->MailboxNumber() : 0;
                    // While the run is busy, any window other than mailbox 1 is noted, and the
                    // manager is noted as 0.
                    if (n != 1 && std::find(openDuringRun.begin(), openDuringRun.end(), n) == openDuringRun.end())
                        openDuringRun.push_back(n);
                }
                return false;
            },
            60000))
            << c.name;
        // None of the saved windows appeared before the filter run had ended.
        EXPECT_EQ(openDuringRun, std::vector<int>{}) << c.name;

        EXPECT_EQ(Boxes(), Strings{}) << c.name;
        EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "GetMailForm"), 1) << c.name;
        TNMailBox& mb = *window->Mailbox;
        mb.SetCurrentMailBoxNumber(5);
        // The count grows across cases: 1 after the first, 2 after the second.
        EXPECT_EQ(mb.CurrentMailBoxMessages(), filed) << c.name << ": the filters ran after the check";
        const auto [open, manager] = shown();
        EXPECT_EQ(open, c.open) << c.name;
        EXPECT_EQ(manager, c.managerOpen) << c.name;
    }
}

TEST_F(MailCheckTest, TheIdentifiersAndTheUnreadCountAreWrittenBeforeTheErrorBox)
{
    ScriptedServer s("[" + kLogin + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"],
        ["expect", "RETR 1"], ["send", "+OK 22 octets\r\nSubject: one\r\n\r\nfirst\r\n.\r\n"],
        ["expect", "RETR 2"], ["send", "+OK 24 octets\r\nSubject: two\r\n\r\nsec"], ["reset"]])");
    ASSERT_TRUE(s.Started());
    UseAccounts(s.Port());
    // What an end of the program while the box is open would leave behind.
    std::string listAtBox = "not shown";
    std::int32_t unreadAtBox = -1;
    // Records the list and the unread count when the box appears, while the check is still waiting
    // on it.
    MessageService::SetMessageResponder([&](const MessageRequest&) {
        listAtBox = Mailbox("uidl.lst");
        unreadAtBox = UnreadCount();
        return int(mrOk);
    });
    window->CheckMail2Click();
    EXPECT_EQ(Boxes(), Strings{"Premature Disconnect Error"});
    // The stored message's identifier and its unread count are already written when the box shows.
    EXPECT_EQ(listAtBox, "uid-one\r\n");
    EXPECT_EQ(unreadAtBox, 1);
}

// The run's values reach the labels on the dialog's timer, the latest of each,
// and once more when the account ends, so that its last text stays.
TEST(GettingMailDialog, ShowsTheLatestValuesOnItsTimerAndWhatTheAccountEndedOn)
{
    // A bare dialog without a parent or run, driven through its show calls.
    TGetMailForm form(nullptr, {});
    form.ShowStatus("Getting Message", {});
    form.ShowSubject("first");
    form.ShowSubject("second");
    form.ShowMessagesLeft(3);
    form.ShowProgress(40);
    // The labels are still empty right after the calls, because they are updated only by the
    // dialog's timer.
    EXPECT_EQ(form.Subject->text(), "") << "painted at every change";
    QDeadlineTimer limit(5000);
    // Events run in 20 ms slices for up to 5 seconds, until the timer has painted.
    while (form.Subject->text().isEmpty() && !limit.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(form.Status->text(), "Getting Message");
    // Of two subjects, only the latest is shown.
    EXPECT_EQ(form.Subject->text(), "second");
    EXPECT_EQ(form.MessagesLeft->text(), "Messages left: 3");
    EXPECT_EQ(form.ProgressBar1->value(), 40);

    form.ShowStatus("Deleting unwanted garbage", {});
    form.ShowSubject("last");
    form.ShowMessagesLeft(0);
    form.ShowProgress(100);
    // Ending the account paints the latest values at once, without waiting for the timer.
    form.AccountEnded(true);
    EXPECT_EQ(form.Status->text(), "Deleting unwanted garbage");
    EXPECT_EQ(form.Subject->text(), "last");
    // With no messages left the label is empty.
    EXPECT_EQ(form.MessagesLeft->text(), "");
    EXPECT_EQ(form.ProgressBar1->value(), 100);
}
