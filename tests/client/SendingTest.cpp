// Sending from the running client (offscreen) to aiosmtpd and to scripted
// servers, with Python's email package reading what arrived: Send now, Send
// later, and the send queue.
#include "LocalPeers.h"
#include "client/ClientContext.h"
#include "client/MessageTextView.h"
#include "client/TMailMainForm.h"
#include "client/TNewMessageForm.h"
#include "client/TMailboxForm.h"
#include "client/TSendMailForm.h"
#include "client/TViewMailForm.h"
#include "client/WindowFactories.h"
#include "client/core/ComposeRecipients.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/records/TMIMEAttachment.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <random>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Sends mail from the running client to a collecting SMTP sink and to scripted servers, then
// checks what arrived through Python's email package and what was stored through the main window's
// mailbox object. SendingTest's SetUp fixes the user and server settings. Its Modal hook stands in
// for the dialogs ModalRunner runs: it records each dialog's name, runs the sending dialog until
// it hides while onSend acts in the middle of a transfer, and caps the number of sends. Stored is
// one message as Mailbox(n) reads it back, index fields and stored lines together. Each test
// points Settings.SMTP.Port at its own sink or server before its first send.
struct Stored {
    std::string From, Subject, Date;
    char Flag;
    std::int32_t AttachStart, AttachEnd;
    Strings Text;
};

class SendingTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        // Each message box is answered OK so none waits; the boxes are still recorded, and
        // Messages reads them back.
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        // ModalRunner dialogs go to Modal, which records and drives them.
        ModalRunner::SetHook([this](QDialog* d) { return Modal(d); });
        SeedUser();
        // The program directory must exist before tests write a signature file or a broken mailbox
        // into it.
        fs::create_directories(ProgramDir());
        RegisterClientWindows();
        ShowMainWindow();
        Settings.User.Name = "Ann Example";
        Settings.User.ID = "ann";
        Settings.User.Organization = "Example Org";
        // The zone that ExpectSendHeaders and the sent copy's Date expect as " +0100".
        Settings.User.TimeZone = "+0100";
        Settings.POP3.Server = "pop.example.org";
        // Sends go to a local sink or scripted server, whose port each test sets.
        Settings.SMTP.Server = "127.0.0.1";
    }

    // Drives one modal dialog and returns the result the code showing it receives.
    int Modal(QDialog* d)
    {
        const std::string name = d->objectName().toStdString();
        // Flash dialogs return 1 at once and are not recorded in dialogs.
        if (name == "Flash")
            return 1;
        dialogs.push_back(name);
        // The mail check's dialog runs only when a test asked for fetching. It gets up to 60 s,
        // after which the failure is recorded and its result returned as it stands.
        if (name == "GetMailForm" && runChecks) {
            EXPECT_TRUE(RunEventsUntil([&] { return !d->isVisible(); }, 60000)) << "the check did not end";
            return d->result();
        }
        // Any other dialog apart from the sending one is refused without running.
        if (name != "SendMailForm")
            return QDialog::Rejected;
        auto* sending = static_cast<TSendMailForm*>(d);
        // Counts sends across the whole test; past 30 the dialog is stopped, so a message sent
        // again and again fails fast.
        if (++sends > kMostSends) {
            // Stopped here, not at the time-out after minutes of sending.
            ADD_FAILURE() << "more than " << kMostSends << " sends: a message goes out again and again";
            sending->Stop->click();
        } else if (onSend) {
            // onSend runs while the dialog is shown and before the wait, so a case can stop the
            // send, end the program or change shared state in the middle of a transfer.
            onSend(*sending);
        }
        // The dialog hides itself when its send ends; 20 s bounds a send that hangs.
        EXPECT_TRUE(RunEventsUntil([&] { return !d->isVisible(); }, 20000)) << "the send did not end";
        // The final status text of each send is kept in statusTexts.
        statusTexts.push_back(static_cast<TSendMailForm*>(d)->Status->text().toStdString());
        return d->result();
    }

    // Sets the text, then sends a focus-out as a user leaving the field does. The tests use it
    // where the field's text is to be resolved, and plain setText where it is still being typed.
    static void Leave(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    }

    // Compose windows, and every frame in the MDI area is one with its window.
    int Composes() const
    {
        // Deferred deletes run first, so a window closed by deleteLater is no longer counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (TChildForm* c : window->Children())
            n += c->Kind() == TChildKind::ComposeWindow;
        // Fails the test for any frame left without a window.
        for (QMdiSubWindow* frame : window->MdiArea()->subWindowList())
            EXPECT_TRUE(frame->widget()) << "an empty frame is left";
        return n;
    }

    // Reads every message of mailbox n into Stored records, in stored order from 1, loading each
    // text. It leaves the shared mailbox object pointed at mailbox n and its last message.
    std::vector<Stored> Mailbox(std::int32_t n)
    {
        TNMailBox& mb = *window->Mailbox;
        mb.SetCurrentMailBoxNumber(n);
        std::vector<Stored> out;
        for (int i = 1; i <= mb.CurrentMailBoxMessages(); ++i) {
            mb.SetMsg_Number(i);
            mb.LoadMessageText();
            out.push_back({mb.Msg_From, mb.Msg_Subject, mb.Msg_Date, mb.Msg_Flag, mb.Msg_AttachStart, mb.Msg_AttachEnd,
                           mb.Msg_Text});
        }
        return out;
    }

    // A received message in mailbox 1.
    void AddReceived(const std::string& from, const std::string& subject, const Strings& text)
    {
        // Stored with flag 'V' and no attachments, so tests can see whether a command changed the
        // flag.
        TNMailBox& mb = *window->Mailbox;
        mb.SetCurrentMailBoxNumber(1);
        mb.Msg_Text = text;
        mb.Msg_From = from;
        mb.Msg_Subject = subject;
        mb.Msg_Date = "Mon, 1 Jun 2026 10:00:00 +0200";
        mb.Msg_Flag = 'V';
        mb.Msg_AttachStart = mb.Msg_AttachEnd = 0;
        mb.AppendMessage();
    }

    // Index subjects, which can be cut shorter than the subject sent, as the Send later test shows
    // at 40 bytes.
    Strings Subjects(std::int32_t n)
    {
        Strings out;
        for (const Stored& s : Mailbox(n))
            out.push_back(s.Subject);
        return out;
    }

    // What Python's email package reads from a received message.
    QJsonObject ReadBack(const std::string& eml)
    {
        // Runs read_mail.py on the file, with a directory for the parts it writes out. A non-zero
        // exit fails the test; output that is not a JSON object gives an empty object, so later
        // field checks fail on empty values.
        std::string json;
        EXPECT_EQ(RunPython({QString(ZVK_TOOLS_DIR) + "/read_mail.py", QString::fromStdString(eml),
                             QString::fromStdString(Dir() + "back")},
                            &json),
                  0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    }

    // The lines of a received message, as the server stored them.
    static Strings Lines(const std::string& data)
    {
        // Splits at CRLF: "a\r\nb\r\n" gives {a, b}. A last line without CRLF is kept, and an
        // empty string gives no lines.
        Strings out;
        std::size_t start = 0;
        for (std::size_t end; (end = data.find("\r\n", start)) != std::string::npos; start = end + 2)
            out.push_back(data.substr(start, end - start));
        if (start < data.size())
            out.push_back(data.substr(start));
        return out;
    }

    // Each box as one string, "Caption: Text" when it has a caption.
    Strings Messages()
    {
        Strings out;
        for (const MessageRequest& m : MessageService::Messages())
            out.push_back(m.Caption.empty() ? m.Text : m.Caption + ": " + m.Text);
        return out;
    }

    // Opens a compose window with to as its only To entry (address|name), fills subject and body,
    // and clicks Send later; the events processed afterwards let the window's close finish.
    void Queue(const std::string& to, const std::string& subject, const Strings& body)
    {
        TNewMessageForm* f = OpenCompose();
        ASSERT_TRUE(f);
        f->ToRecipients = {to};
        // The field shows the entry as the window shows a list.
        f->ToEdt->setText(QString::fromStdString(ComposeRecipients::FieldText({to})));
        f->SubjectEdt->setText(QString::fromStdString(subject));
        QStringList lines;
        for (const std::string& l : body)
            lines << QString::fromStdString(l);
        f->Memo1->setPlainText(lines.join("\n"));
        f->MailLaterBtn->click();
        QApplication::processEvents();
    }

    // The fixed seed gives the same bytes each run. Each char takes the low 8 bits of a 32-bit
    // draw, so the 70000-byte attachment holds every byte value.
    static std::string Random(std::size_t n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    }

    static std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

    // A mail check of user ann on dovecot, with ann@example.org as the return address.
    void FetchAsAnn(const DovecotServer& dovecot)
    {
        Settings.POP3.Server = "127.0.0.1";
        Settings.POP3.Port = dovecot.Port();
        Settings.POP3.Password = "secret";
        Settings.User.RetAddress = "ann@example.org";
        runChecks = true;
        window->CheckMail2Click();
    }

    // What leaving a field does, its text untouched (a focus that moves on).
    static void LeaveAsItIs(QLineEdit* field)
    {
        // Sends only the focus-out, so the field resolves the text a reply filled in, as when the
        // user moves on.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    }

    // Each case sends a handful of messages; a queue that sends one message
    // again and again opens a sending dialog for each time.
    static constexpr int kMostSends = 30;
    // Counted by Modal for each sending dialog.
    int sends = 0;
    // The names of the dialogs Modal saw, in order and without Flash, and the final status text of
    // each send.
    Strings dialogs, statusTexts;
    // Set by a case to act during a send; left empty, the dialog just runs.
    std::function<void(TSendMailForm&)> onSend;
    // The mail check's dialog runs its transfer instead of being refused.
    bool runChecks = false;
};

// Matches the date part without its zone, such as "Mon, 1 Jun 2026 10:00:00": day name, day of one
// or two digits, month name, four-digit year and time.
const QRegularExpression kDateText(
    "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} "
    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d$");

bool IsDateText(const std::string& s) { return kDateText.match(QString::fromStdString(s)).hasMatch(); }

// The lines every send puts in the header: the date in the user's zone, the organization and the mailer.
void ExpectSendHeaders(const Strings& lines, const std::string& what)
{
    // The header ends at the first empty line; a text without one is searched whole.
    const auto end = std::find(lines.begin(), lines.end(), std::string());
    for (const char* h : {"X-Mailer: Zelvik Mail 32", "Organization: Example Org"})
        EXPECT_NE(std::find(lines.begin(), end, h), end) << what << ": " << h;
    const auto date = std::find_if(lines.begin(), end, [](const std::string& l) { return l.rfind("Date: ", 0) == 0; });
    ASSERT_NE(date, end) << what;
    // For "Date: Mon, 1 Jun 2026 10:00:00 +0100" the size is 36; the last six characters are the
    // zone and must match the +0100 setting.
    EXPECT_TRUE(date->size() > 12 && date->substr(date->size() - 6) == " +0100") << what << ": " << *date;
    // substr(6, size - 12) drops "Date: " and " +0100", leaving the 24 characters of the date in
    // the example.
    EXPECT_TRUE(IsDateText(date->substr(6, date->size() - 12))) << what << ": " << *date;
}

} // namespace

TEST_F(SendingTest, SendNowDeliversToEveryRecipientWithAttachmentsAndSignatureAndStoresTheCopy)
{
    // The sink writes each received message as n.env (the envelope sender and recipients, one per
    // line) and n.eml (the content), numbered from 1.
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.Options.UseSignature = true;
    // A delivery receipt adds a Delivery-receipt-to line naming the return address.
    Settings.AdvOptions.DeliveryReceipt = true;
    WriteFile(ProgramDir() + "Signatur.def", "-- \r\nAnn Example\r\n");
    const std::string binary = Random(70000, 7);
    const std::string text = "first line\r\nsecond line\r\n";
    WriteFile(Dir() + "data.bin", binary);
    WriteFile(Dir() + "notes.txt", text);

    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // Picked from the address book, typed and resolved, typed into an empty list.
    f->ToRecipients = {"bob@example.org|Bob Doe"};
    f->ToEdt->setText("Bob Doe");
    Leave(f->ccEdt, "carol@example.org");
    f->BccEdt->setText("secret@example.org");
    f->FromList->setEditText("ann@example.org");
    f->SubjectEdt->setText("Quarterly figures");
    // The lone "." line checks that the body survives SMTP dot handling.
    f->Memo1->setPlainText("Hello Bob,\n.\nsee the files.");
    TSendAttachment a;
    a.Name = "data.bin";
    a.FilePath = Dir() + "data.bin";
    a.ContentType = "application/octet-stream";
    a.Description = "numbers";
    TSendAttachment b;
    b.Name = "notes.txt";
    b.FilePath = Dir() + "notes.txt";
    b.ContentType = "text/plain";
    f->Attachments = {a, b};
    // Marked modified, as typing would.
    f->Memo1->document()->setModified(true);
    f->MailNowBtn->click();
    QApplication::processEvents();

    // One sending dialog and no message box.
    EXPECT_EQ(dialogs, Strings{"SendMailForm"});
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    // Envelope order: the From address, then To, cc and Bcc.
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"),
              "ann@example.org\nbob@example.org\ncarol@example.org\nsecret@example.org\n");
    const std::string raw = ReadFile(Dir() + "sink/1.eml");
    EXPECT_EQ(raw.find("secret@"), std::string::npos) << "no Bcc in the content";
    QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["from"]), "Ann Example <ann@example.org>");
    EXPECT_EQ(Str(back["to_addresses"].toArray()[0]), "bob@example.org");
    EXPECT_EQ(Str(back["to_names"].toArray()[0]), "Bob Doe");
    EXPECT_EQ(Str(back["cc"].toArray()[0]), "carol@example.org");
    EXPECT_EQ(Str(back["subject"]), "Quarterly figures");
    // The signature arrives after a line holding one blank, as the stored copy below shows too.
    EXPECT_EQ(Str(back["body"]), "Hello Bob,\n.\nsee the files.\n \n-- \nAnn Example\n");
    const Strings lines = Lines(raw);
    ExpectSendHeaders(lines, "send now");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Delivery-receipt-to: ann@example.org"), lines.end());
    QJsonArray parts = back["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    // The binary part comes back byte for byte; the text part's CRLF lines come back as LF.
    EXPECT_EQ(ReadFile(Str(parts[0].toObject()["path"])), binary);
    EXPECT_EQ(Str(parts[0].toObject()["filename"]), "data.bin");
    EXPECT_EQ(Str(parts[0].toObject()["description"]), "numbers");
    EXPECT_EQ(ReadFile(Str(parts[1].toObject()["path"])), "first line\nsecond line\n");

    // The copy in the sent mailbox, and the window gone.
    EXPECT_EQ(Composes(), 0);
    const auto sent = Mailbox(2);
    ASSERT_EQ(sent.size(), 1u);
    const Stored& s = sent[0];
    // The sent copy's index From names the recipient, not the sender, and its date ends with the
    // zone setting.
    EXPECT_EQ(s.From, "Bob Doe <bob@example.org>");
    EXPECT_EQ(s.Subject, "Quarterly figures");
    EXPECT_EQ(s.Flag, 'U');
    ASSERT_GT(s.Date.size(), 6u);
    EXPECT_EQ(s.Date.substr(s.Date.size() - 6), " +0100");
    const std::string dateText = s.Date.substr(0, s.Date.size() - 6);
    EXPECT_TRUE(IsDateText(dateText)) << s.Date;
    // The stored copy keeps the Bcc line that the content sent left out.
    EXPECT_EQ(s.Text, (Strings{"From: Ann Example <ann@example.org>", "To: Bob Doe <bob@example.org>",
                               "cc: carol@example.org <>", "Bcc: secret@example.org <>", "Date: " + dateText,
                               "Subject: Quarterly figures", "Organization: Example Org", "X-Mailer: Qorv Mail 2.0", "",
                               "Hello Bob,", ".", "see the files.", " ", "-- ", "Ann Example"}));
    // The two attachments are stored as an inclusive range from start to start + 1. The first
    // record keeps the original file path, the size and the description.
    ASSERT_EQ(s.AttachEnd, s.AttachStart + 1);
    TMIMEAttachment rec;
    window->AttachmentManager->GetAttachment(s.AttachStart, rec);
    EXPECT_EQ(rec.StoragePath, Dir() + "data.bin");
    EXPECT_EQ(rec.Size, 70000);
    EXPECT_EQ(rec.Description, "numbers");
    EXPECT_TRUE(Mailbox(4).empty());
}

TEST_F(SendingTest, AddressesTypedWithTheirNamesAreSentToTheAddresses)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // One field left, so resolved; the other still being typed in when Send now is clicked.
    Leave(f->ToEdt, QString::fromUtf8("Bob \xc3\x9cnal <bob@example.org>"));
    // Two entries typed and not resolved; both still become recipients.
    f->ccEdt->setText("Carol <carol@example.org>, dave@example.org");
    f->MailNowBtn->click();
    QApplication::processEvents();
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"),
              "ann@pop.example.org\nbob@example.org\ncarol@example.org\ndave@example.org\n");
    QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["to_addresses"].toArray()[0]), "bob@example.org");
    EXPECT_EQ(back["to_names"].toArray()[0].toString(), QString::fromUtf8("Bob \xc3\x9cnal"));
    // The cc header is compared as one text, as typed.
    EXPECT_EQ(Str(back["cc"].toArray()[0]), "Carol <carol@example.org>, dave@example.org");
    EXPECT_EQ(Subjects(2).size(), 1u);
}

TEST_F(SendingTest, AFailedSendNowStoresNothingAndKeepsTheWindowWithItsText)
{
    // The server closes the connection in the middle of the message.
    ScriptedServer server(R"([["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"],
        ["expect"], ["close"]])");
    ASSERT_TRUE(server.Started());
    Settings.SMTP.Port = server.Port();
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->ToEdt->setText("bob@example.org");
    // A large body of 20000 lines, marked modified so the window's text state can be checked after
    // the failure.
    f->Memo1->setPlainText(QString("line\n").repeated(20000));
    f->Memo1->document()->setModified(true);
    f->MailNowBtn->click();
    QApplication::processEvents();
    // The disconnect is reported in one box, nothing is stored as sent, and the window stays with
    // its text still modified.
    EXPECT_EQ(Messages(),
              Strings{"Premature Disconnect Error: The connection was unexpectedly closed by the remote server"});
    EXPECT_TRUE(Mailbox(2).empty());
    EXPECT_EQ(Composes(), 1);
    EXPECT_TRUE(f->Memo1->document()->isModified());
}

TEST_F(SendingTest, ARefusalBoxCarriesTheServersReply)
{
    // Greeting and replies to EHLO and MAIL; each row adds what follows for RCPT.
    const std::string greeted = R"(["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"])";
    struct Row {
        const char* name;
        std::string script, reply;
    };
    // The first row accepts RCPT and refuses the data with a two-line reply; the second refuses
    // the only recipient. Both then answer QUIT and wait.
    const Row rows[] = {
        {"message-refused-at-the-end-of-its-data",
         greeted + R"(, ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"], ["expect_data"],
             ["send", "554-5.7.1 Message refused\r\n554 5.7.1 as spam\r\n"], ["expect", "QUIT"],
             ["send", "221 bye\r\n"], ["sleep", 2])",
         "554-5.7.1 Message refused\n554 5.7.1 as spam"},
        {"only-recipient-refused",
         greeted + R"(, ["send", "550 5.1.1 no such user bob\r\n"], ["expect", "QUIT"], ["send", "221 bye\r\n"],
             ["sleep", 2])",
         "550 5.1.1 no such user bob"},
    };
    for (const Row& row : rows) {
        ScriptedServer server("[" + row.script + "]");
        ASSERT_TRUE(server.Started()) << row.name;
        Settings.SMTP.Port = server.Port();
        MessageService::ClearMessages();
        TNewMessageForm* f = OpenCompose();
        ASSERT_TRUE(f);
        f->ToEdt->setText("bob@example.org");
        f->MailNowBtn->click();
        QApplication::processEvents();
        ASSERT_EQ(MessageService::Messages().size(), 1u) << row.name;
        // ScreenText gives the text as the box shows it; the reply's lines are expected to be
        // joined by a newline.
        const std::string shown = MessageService::ScreenText(MessageService::Messages()[0].Text);
        EXPECT_NE(shown.find(row.reply), std::string::npos) << row.name << ": " << shown;
        EXPECT_TRUE(Mailbox(2).empty()) << row.name;
        // Marked unmodified, so closing does not ask.
        f->Memo1->document()->setModified(false);
        f->CloseWindow();
    }
}

TEST_F(SendingTest, ASentMessageWhoseCopyCannotBeKeptIsSaidToBeSentAndNotOfferedAgain)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Queue("bob@example.org|Bob", "queued", {"one"});
    // A sent mailbox that cannot be written to, even by root.
    const std::string sentFile = ProgramDir() + "mailbox/m1.mbx";
    fs::remove(sentFile);
    // A directory where the mailbox file was: writing it fails whatever the permissions.
    fs::create_directory(sentFile);

    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->ToEdt->setText("carol@example.org");
    f->Memo1->setPlainText("now");
    f->Memo1->document()->setModified(true);
    f->MailNowBtn->click();
    QApplication::processEvents();
    ASSERT_EQ(Messages().size(), 1u);
    // The send counts as done although its copy failed, so the window closes and is not offered
    // again.
    EXPECT_EQ(Messages()[0].rfind("The message was sent, but its copy could not be kept", 0), 0u) << Messages()[0];
    EXPECT_EQ(Composes(), 0) << "not offered for sending again";

    // Twice: the second run only tries the move again.
    for (int run = 1; run <= 2; ++run) {
        MessageService::ClearMessages();
        // Run 1 sends the queued message and, failing to move it, keeps it flagged 'S'. Run 2
        // finds the flag and does not send again, as 2.env being the last sink file shows.
        window->SendQueuedBtnClick();
        ASSERT_EQ(Messages().size(), 1u) << run;
        EXPECT_EQ(Messages()[0].rfind("The message was sent, but it could not be moved to the mailbox 'Messages Sent'. "
                                      "It is kept in the mailbox 'Pending Messages', marked as sent",
                                      0),
                  0u)
            << run << ": " << Messages()[0];
        ASSERT_EQ(Mailbox(4).size(), 1u) << run << ": its only copy is kept";
        EXPECT_EQ(Mailbox(4)[0].Flag, 'S') << run;
    }
    fs::remove(sentFile);
    // An empty file lets mailbox 2 be written again; the next queue run moves the message without
    // sending it.
    WriteFile(sentFile, "");
    MessageService::ClearMessages();
    window->SendQueuedBtnClick();
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_TRUE(Mailbox(4).empty());
    ASSERT_EQ(Mailbox(2).size(), 1u);
    EXPECT_EQ(Mailbox(2)[0].Subject, "queued");
    // 1.env is the Send now, 2.env the single send of the queued message.
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@pop.example.org\ncarol@example.org\n");
    EXPECT_EQ(ReadFile(Dir() + "sink/2.env"), "ann@pop.example.org\nbob@example.org\n");
    EXPECT_FALSE(fs::exists(Dir() + "sink/3.env")) << "each went out once";
}

TEST_F(SendingTest, SendNowWaitsForTheCheckAfterItBeforeItHangsUpAndCloses)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.AdvOptions.CheckWhenSending = true;
    // A check that ends later, as one over a slow line does.
    std::function<void()> checkEnded;
    int checks = 0;
    // Replaces the mail check with one that only keeps its continuation; the window must wait for
    // that continuation before closing.
    window->Context().CheckMail = [&](std::function<void()> then) {
        ++checks;
        checkEnded = std::move(then);
    };
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->ToEdt->setText("bob@example.org");
    f->MailNowBtn->click();
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(Dir() + "sink/1.env"));
    ASSERT_EQ(checks, 1);
    EXPECT_EQ(Composes(), 1) << "the hang-up and the close came before the check ended";
    ASSERT_TRUE(checkEnded);
    // std::exchange empties checkEnded before the call, so the continuation runs once.
    std::exchange(checkEnded, nullptr)();
    QApplication::processEvents();
    EXPECT_EQ(Composes(), 0);
    // The check was started once, not again at the end.
    EXPECT_EQ(checks, 1);
}

TEST_F(SendingTest, NoRecipientsIsSaidByEachCommandAndNothingIsSentOrStored)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->MailNowBtn->click();
    f->MailLaterBtn->click();
    // Each command gives its own message; no sending dialog opens, nothing is stored and the
    // window stays.
    EXPECT_EQ(Messages(), (Strings{"You must supply at least one recipient", "You have not specified any recipients"}));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(Mailbox(2).empty());
    EXPECT_TRUE(Mailbox(4).empty());
    EXPECT_EQ(Composes(), 1);
}

TEST_F(SendingTest, WhileTheFiltersRunSendNowAndSendLaterGoOnAndTheQueueWaits)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    TNewMessageForm* later = OpenCompose();
    ASSERT_TRUE(later);
    TNewMessageForm* now = OpenCompose();
    ASSERT_TRUE(now);
    // While busy, Send now and Send later still work; only the queue command is held back.
    ClientContext::SetBusy(true);
    later->ToEdt->setText("carol@example.org");
    later->SubjectEdt->setText("later");
    later->MailLaterBtn->click();
    now->ToEdt->setText("bob@example.org");
    now->SubjectEdt->setText("now");
    now->MailNowBtn->click();
    QApplication::processEvents();
    // The queue command does nothing while busy; only the Send now dialog appears.
    window->MenuItem("SendQueued1")->trigger();
    QApplication::processEvents();
    ClientContext::SetBusy(false);
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(dialogs, Strings{"SendMailForm"}) << "Send now sent, the queue did nothing";
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@pop.example.org\nbob@example.org\n");
    EXPECT_EQ(Subjects(2), Strings{"now"});
    // The Send later copy waits in mailbox 4.
    EXPECT_EQ(Subjects(4), Strings{"later"});
    EXPECT_EQ(Composes(), 0);
}

TEST_F(SendingTest, SendLaterStoresThePendingCopyAndTheQueueSendsItThenMovesItToSent)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.User.RetAddress = "ann@example.org";

    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // Typed into the three fields only.
    f->ToEdt->setText("Bob Doe <bob@example.org>");
    f->ccEdt->setText("carol@example.org");
    f->BccEdt->setText("secret@example.org");
    f->FromList->setEditText("ann@example.org");
    // 56 bytes, so the index keeps only the first 40, "A subject longer than the forty bytes of".
    const std::string subject = "A subject longer than the forty bytes of the index field";
    f->SubjectEdt->setText(QString::fromStdString(subject));
    // "..dots" checks that dot handling neither adds nor removes a dot from end to end.
    f->Memo1->setPlainText("first\n..dots\nlast");
    f->MailLaterBtn->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.empty()) << "Send later sends nothing";
    EXPECT_EQ(Composes(), 0);
    // A second message, with no From typed.
    Queue("dave@example.org|Dave", "second", {"two"});
    auto pending = Mailbox(4);
    ASSERT_EQ(pending.size(), 2u);
    // Both index entries name the return address as sender.
    EXPECT_EQ(pending[0].From, "ann@example.org");
    EXPECT_EQ(pending[0].Subject, subject.substr(0, 40));
    EXPECT_EQ(pending[1].From, "ann@example.org");
    // Element 4 of the stored text is the Date line; "Date: " is 6 characters.
    const std::string dateText = pending[0].Text[4].substr(6);
    EXPECT_TRUE(IsDateText(dateText)) << pending[0].Text[4];
    EXPECT_EQ(pending[0].Text, (Strings{"From: Ann Example <ann@example.org>", "To: Bob Doe <bob@example.org>",
                                        "cc: carol@example.org <>", "Bcc: secret@example.org <>", "Date: " + dateText,
                                        "Subject: " + subject, "Organization: Example Org", "X-Mailer: Qorv Mail 2.0",
                                        "", "first", "..dots", "last"}));

    // One sending dialog for each queued message.
    window->Button("SendQueuedBtn")->click();
    QApplication::processEvents();
    EXPECT_EQ(dialogs, (Strings{"SendMailForm", "SendMailForm"}));
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_TRUE(Mailbox(4).empty());
    EXPECT_EQ(Subjects(2), (Strings{subject.substr(0, 40), "second"}));
    EXPECT_EQ(Mailbox(2)[0].Text, pending[0].Text) << "moved with its stored text";

    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"),
              "ann@example.org\nbob@example.org\ncarol@example.org\nsecret@example.org\n");
    EXPECT_EQ(ReadFile(Dir() + "sink/2.env"), "ann@example.org\ndave@example.org\n");
    const Strings lines = Lines(ReadFile(Dir() + "sink/1.eml"));
    const auto end = std::find(lines.begin(), lines.end(), std::string());
    ASSERT_NE(end, lines.end());
    // The body sent is the stored body, dots included.
    EXPECT_EQ(Strings(end + 1, lines.end()), (Strings{"first", "..dots", "last"}));
    ExpectSendHeaders(lines, "queued 1");
    ExpectSendHeaders(Lines(ReadFile(Dir() + "sink/2.eml")), "queued 2");
    QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["subject"]), subject) << "the whole stored subject";
    EXPECT_EQ(Str(back["body"]), "first\n..dots\nlast\n");
    EXPECT_EQ(ReadFile(Dir() + "sink/1.eml").find("secret@"), std::string::npos);
}

TEST_F(SendingTest, TheQueueSendsUnderTheFromTypedAndAnEmptyFromUnderTheReturnAddress)
{
    Settings.User.RetAddress = "ann@example.org";
    const std::string longAlias = "ann.the.sales.department.of.north.america.and.canada@international-widgets.example";
    struct Row {
        const char* name;
        QString from;
        std::string indexFrom, sender;
        // The user's name changed between Send later and the queue.
        std::string renamed = "";
    };
    // indexFrom is what the pending index shows, sender the envelope address. An empty From puts
    // the recipient in the index and sends under the return address; the long alias is cut to 80
    // in the index but sent whole.
    const Row rows[] = {
        {"typed-alias", "ann.alias@example.org", "ann.alias@example.org", "ann.alias@example.org"},
        {"empty-from", "", "Bob <bob@example.org>", "ann@example.org"},
        {"typed-alias-then-renamed", "ann.alias@example.org", "ann.alias@example.org", "ann.alias@example.org",
         "Ann Newname"},
        {"typed-alias-longer-than-the-index", QString::fromStdString(longAlias), longAlias.substr(0, 80), longAlias},
    };
    for (const Row& row : rows) {
        // Reset because a previous row may have renamed the user.
        Settings.User.Name = "Ann Example";
        // A sink per row, so each row's first message is 1.env in its own directory.
        SmtpSink sink(Dir() + "sink-" + row.name);
        ASSERT_TRUE(sink.Started());
        Settings.SMTP.Port = sink.Port();
        TNewMessageForm* f = OpenCompose();
        ASSERT_TRUE(f);
        f->ToEdt->setText("Bob <bob@example.org>");
        f->FromList->setEditText(row.from);
        f->SubjectEdt->setText(row.name);
        f->Memo1->setPlainText("text");
        f->MailLaterBtn->click();
        QApplication::processEvents();
        ASSERT_EQ(Mailbox(4).size(), 1u) << row.name;
        EXPECT_EQ(Mailbox(4)[0].From, row.indexFrom) << row.name << ": the index names the sender or recipient";
        // The name changes between Send later and the queue run; the From header is expected with
        // the name current at sending.
        if (!row.renamed.empty())
            Settings.User.Name = row.renamed;

        window->SendQueuedBtnClick();
        EXPECT_TRUE(Messages().empty()) << row.name << ": " << Messages()[0];
        EXPECT_EQ(ReadFile(Dir() + "sink-" + row.name + "/1.env"), row.sender + "\nbob@example.org\n") << row.name;
        EXPECT_EQ(Str(ReadBack(Dir() + "sink-" + row.name + "/1.eml")["from"]),
                  Settings.User.Name + " <" + row.sender + ">")
            << row.name;
        EXPECT_TRUE(Mailbox(4).empty()) << row.name;
        // Empties mailbox 2 before the next row.
        window->Mailbox->EmptyMailBox(2);
    }
}

TEST_F(SendingTest, SendLaterRefusesAPartNamingNobodyUntilItIsCorrectedThenTheQueueSendsToBoth)
{
    // The box text for an unknown part, with two carriage returns as separators.
    const std::string refused =
        "No address is known for nosuchnick.\r\rType the address, or a nickname from the address book.";
    const struct {
        const char* name;
        // Opens the window and types the field with a part that names nobody.
        std::function<TNewMessageForm*()> open;
        QString corrected;
        std::string recipients;
    } cases[] = {
        {"a new message, the field left",
         [this] {
             TNewMessageForm* f = OpenCompose();
             Leave(f->ToEdt, "nosuchnick, erin@example.net");
             return f;
         },
         "frank@example.org, erin@example.net", "frank@example.org\nerin@example.net\n"},
        {"a new message, the field still being typed in",
         [this] {
             TNewMessageForm* f = OpenCompose();
             f->ToEdt->setText("erin@example.net, nosuchnick");
             return f;
         },
         "erin@example.net, frank@example.org", "erin@example.net\nfrank@example.org\n"},
        {"an edited pending message",
         [this] {
             // Queues a message, opens it for editing from mailbox 4, and replaces the field with
             // the unknown part and the name of the kept entry; a missing window is returned as
             // null.
             Queue("erin@example.net|Erin", "pending", {"text"});
             View(Window(4), 0);
             Settle(5);
             auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
             if (f)
                 Leave(f->ToEdt, "nosuchnick, Erin");
             return f;
         },
         "frank@example.org, Erin", "frank@example.org\nerin@example.net\n"},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string sinkDir = Dir() + "sink-" + std::to_string(++row);
        SmtpSink sink(sinkDir);
        ASSERT_TRUE(sink.Started()) << c.name;
        Settings.SMTP.Port = sink.Port();
        MessageService::ClearMessages();
        // Held as a QPointer, so it reads null once the window is deleted.
        QPointer<TNewMessageForm> f = c.open();
        ASSERT_TRUE(f) << c.name;
        f->SubjectEdt->setText(c.name);
        f->MailLaterBtn->click();
        QApplication::processEvents();
        EXPECT_EQ(Messages(), Strings{refused}) << c.name;
        // For the edited case mailbox 4 is empty too: its copy left the queue when the edit began.
        EXPECT_TRUE(Mailbox(4).empty()) << c.name << ": nothing is queued";
        ASSERT_EQ(Composes(), 1) << c.name << ": the window stays";
        EXPECT_NE(f->ToEdt->text().indexOf("nosuchnick"), -1) << c.name << ": the part stays in view";

        MessageService::ClearMessages();
        // The correction replaces the unknown part and leaves the field.
        Leave(f->ToEdt, c.corrected);
        f->MailLaterBtn->click();
        QApplication::processEvents();
        EXPECT_TRUE(Messages().empty()) << c.name << ": " << Messages()[0];
        EXPECT_EQ(Composes(), 0) << c.name;
        ASSERT_EQ(Mailbox(4).size(), 1u) << c.name << ": queued once";
        window->SendQueuedBtnClick();
        EXPECT_TRUE(Messages().empty()) << c.name << ": " << Messages()[0];
        // Recipients go out in field order, and the kept name Erin resolves to its address.
        EXPECT_EQ(ReadFile(sinkDir + "/1.env"), "ann@pop.example.org\n" + c.recipients) << c.name;
        EXPECT_FALSE(Exists(sinkDir + "/2.env")) << c.name << ": sent once";
        EXPECT_TRUE(Mailbox(4).empty()) << c.name;
    }
}

TEST_F(SendingTest, TheFirstOfTwoQueuedMessagesRefusedByTheServerStopsTheQueueAndBothStay)
{
    Queue("bob@example.org|Bob", "first", {"one"});
    Queue("carol@example.org|Carol", "second", {"two"});
    // Accepts MAIL and RCPT for the first message and refuses its data with 554.
    ScriptedServer server(R"([["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"],
        ["expect_data"], ["send", "554 5.7.1 rejected\r\n"], ["expect", "QUIT"], ["send", "221 bye\r\n"],
        ["sleep", 2]])");
    ASSERT_TRUE(server.Started());
    Settings.SMTP.Port = server.Port();
    Settings.AdvOptions.CheckWhenSending = true;
    window->MenuItem("SendQueued1")->trigger();
    QApplication::processEvents();
    // Even with CheckWhenSending on, no GetMailForm dialog follows the failure.
    EXPECT_EQ(dialogs, Strings{"SendMailForm"}) << "a failed queue ends without the mail check";
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].rfind("Unexpected Response Error: ", 0), 0u) << Messages()[0];
    // The server's reply, then the queue's own message; both messages stay, in order.
    EXPECT_EQ(Messages()[1], "Error sending pending mail");
    EXPECT_EQ(Subjects(4), (Strings{"first", "second"}));
    EXPECT_TRUE(Mailbox(2).empty());
}

TEST_F(SendingTest, AServerThatClosesDuringTheDataMovesNothing)
{
    Queue("bob@example.org|Bob", "first", {"one"});
    ScriptedServer server(R"([["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"],
        ["expect"], ["close"]])");
    ASSERT_TRUE(server.Started());
    Settings.SMTP.Port = server.Port();
    window->SendQueuedBtnClick();
    // The close after 354 gives two boxes, and the message stays pending.
    EXPECT_EQ(Messages(),
              (Strings{"Premature Disconnect Error: The connection was unexpectedly closed by the remote server",
                       "Error sending pending mail"}));
    EXPECT_EQ(Subjects(4), Strings{"first"});
    EXPECT_TRUE(Mailbox(2).empty());
}

TEST_F(SendingTest, TheQueueMovesTheMessageItSentEvenWhenTheSelectionChangedUnderItsDialog)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Queue("bob@example.org|Bob", "first", {"one"});
    Queue("carol@example.org|Carol", "second", {"two"});
    // Runs while each send's dialog is up, the first and then the second.
    onSend = [this](TSendMailForm&) {
        // A mailbox window selects elsewhere while the message goes out.
        window->Mailbox->SetCurrentMailBoxNumber(4);
        window->Mailbox->SetMsg_Number(2);
        window->Mailbox->SetCurrentMailBoxNumber(1);
    };
    window->SendQueuedBtnClick();
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    // Both were moved although, during each send, the current message was set to 2 of mailbox 4
    // and the current mailbox to 1.
    EXPECT_EQ(Subjects(2), (Strings{"first", "second"}));
    EXPECT_TRUE(Mailbox(4).empty());
}

TEST_F(SendingTest, SendQueuedAgainWhileTheQueueShowsItsDialogStartsNoSecondQueue)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Queue("bob@example.org|Bob", "first", {"one"});
    Queue("carol@example.org|Carol", "second", {"two"});
    // A second queue would send the message going out again.
    onSend = [this](TSendMailForm&) { window->SendQueuedBtnClick(); };
    window->SendQueuedBtnClick();
    EXPECT_EQ(dialogs, (Strings{"SendMailForm", "SendMailForm"}));
    EXPECT_EQ(Subjects(2), (Strings{"first", "second"}));
    EXPECT_TRUE(Mailbox(4).empty());
}

TEST_F(SendingTest, AQueuedTextWithoutAnEmptyLineIsSaidAndKept)
{
    TNMailBox& mb = *window->Mailbox;
    mb.SetCurrentMailBoxNumber(4);
    // Written directly into mailbox 4 without the empty line that ends a header.
    mb.Msg_Text = {"To: Bob <bob@example.org>", "no empty line"};
    mb.Msg_From = "ann@pop.example.org";
    mb.Msg_Subject = "broken";
    mb.Msg_AttachStart = mb.Msg_AttachEnd = 0;
    mb.AppendMessage();
    window->SendQueuedBtnClick();
    // Only the queue's message: no dialog is opened and the message stays.
    EXPECT_EQ(Messages(), Strings{"Error sending pending mail"});
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(Subjects(4), Strings{"broken"});
}

TEST_F(SendingTest, AnEmptyQueueIsSaidAndTheMailCheckFollowsWhenAsked)
{
    Settings.AdvOptions.CheckWhenSending = true;
    Settings.POP3.Server = "127.0.0.1";
    // A port from FreeLocalPort for the check; runChecks is false, so Modal refuses the check's
    // dialog and only records it.
    Settings.POP3.Port = FreeLocalPort();
    Settings.POP3.Password = "x";
    window->SendQueuedBtnClick();
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0], "There are no pending messages to send");
    // The box is of type Information.
    EXPECT_EQ(MessageService::Messages()[0].Type, MsgDlgType::Information);
    EXPECT_EQ(dialogs, Strings{"GetMailForm"}) << "the mail check ran";
}

TEST_F(SendingTest, AProgramEndDuringASendKeepsTheMessageQueuedOrSentAsTheServerAnswered)
{
    // The server holds its reply where the signal comes; touch says it got there.
    const std::string greeting = R"(["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"])";
    // Continues past RCPT: 250 ok for it, 354, then the data up to the final dot.
    const std::string data = R"(, ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"], ["expect_data"])";
    const struct {
        const char* name;
        bool queued;
        std::string upTo, after;
        // The flags of the messages left in mailbox 4, in order; sent lists the subjects in
        // mailbox 2.
        std::string pendingFlags;
        Strings sent;
    } cases[] = {
        {"send now, before the answer to RCPT", false, "", R"(, ["sleep", 25])", "U", {}},
        {"send now, after the final dot, never answered", false, data, R"(, ["sleep", 25])", "W", {}},
        {"queued, after the final dot, accepted a second later",
         true,
         data,
         R"(, ["sleep", 1], ["send", "250 accepted\r\n"], ["sleep", 25])",
         "",
         {"held"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string touch = Dir() + "held-" + std::to_string(++row);
        // The script is the greeting, the part up to the held point, a touch of the file, then
        // what follows. For the first row the touch comes right after the MAIL reply is read back,
        // before RCPT is answered.
        ScriptedServer server("[" + greeting + c.upTo + R"(, ["touch", ")" + touch + "\"]" + c.after + "]");
        ASSERT_TRUE(server.Started()) << c.name;
        Settings.SMTP.Port = server.Port();
        // Waits up to 10 s until the server reaches the held point, then ends the program as a
        // signal does, while the dialog is still up.
        onSend = [&](TSendMailForm&) {
            EXPECT_TRUE(RunEventsUntil([&] { return Exists(touch); }, 10000)) << c.name;
            window->SignalClose();
        };
        if (c.queued) {
            Queue("bob@example.org|Bob", "held", {"the text"});
            window->SendQueuedBtnClick();
        } else {
            TNewMessageForm* f = OpenCompose();
            ASSERT_TRUE(f) << c.name;
            f->ToEdt->setText("bob@example.org");
            f->SubjectEdt->setText("held");
            f->Memo1->setPlainText("the text");
            f->MailNowBtn->click();
        }
        // The program has ended once the main window hides, within 15 s.
        EXPECT_TRUE(RunEventsUntil([&] { return !window->isVisible(); }, 15000)) << c.name << ": the program ended";
        std::string flags;
        for (const Stored& m : Mailbox(4)) {
            flags += m.Flag;
            EXPECT_EQ(m.Text.back(), "the text") << c.name;
        }
        // A Send now cut before RCPT is answered is left queued with 'U', and one cut after the
        // final dot with 'W'. The queued message accepted a second later is moved to sent.
        EXPECT_EQ(flags, c.pendingFlags) << c.name;
        EXPECT_EQ(Subjects(2), c.sent) << c.name;
        // Each kept text ends with the body line, and no unsaved.lst file is written.
        EXPECT_FALSE(Exists(ProgramDir() + "unsaved.lst")) << c.name << ": the text is in the queue, not in a file";
        // Reset, a new main window and both mailboxes emptied for the next case.
        ProgramEnd::Reset();
        ShowMainWindow();
        window->Mailbox->EmptyMailBox(4);
        window->Mailbox->EmptyMailBox(2);
    }
}

TEST_F(SendingTest, StopEndsTheSendWithoutABoxAndKeepsTheWindow)
{
    // A server that greets and then says nothing.
    ScriptedServer server(R"([["send", "220 hi\r\n"], ["expect"], ["sleep", 5]])");
    ASSERT_TRUE(server.Started());
    Settings.SMTP.Port = server.Port();
    // Stops as soon as the status shows the connection.
    onSend = [](TSendMailForm& d) {
        RunEventsUntil([&] { return d.Status->text().startsWith("Connected to"); }, 10000);
        d.Stop->click();
    };
    Settings.AdvOptions.CheckWhenSending = true;
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->ToEdt->setText("bob@example.org");
    f->MailNowBtn->click();
    QApplication::processEvents();
    // Stop gives no message box, stores nothing and keeps the window.
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_TRUE(Mailbox(2).empty());
    EXPECT_EQ(Composes(), 1);
    EXPECT_EQ(dialogs, (Strings{"SendMailForm", "GetMailForm"})) << "the mail check follows a failed send too";
}

TEST_F(SendingTest, StopWhileTheServerIsTakingLeaveCountsAsSent)
{
    // The message is accepted; the server never answers QUIT.
    ScriptedServer server(R"([["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"],
        ["expect_data"], ["send", "250 accepted\r\n"], ["expect"], ["sleep", 5]])");
    ASSERT_TRUE(server.Started());
    Settings.SMTP.Port = server.Port();
    onSend = [](TSendMailForm& d) {
        // Stop comes when the status says the message was sent, while QUIT is still unanswered.
        RunEventsUntil([&] { return d.Status->text() == "Message sent"; }, 10000);
        d.Stop->click();
    };
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->ToEdt->setText("bob@example.org");
    f->SubjectEdt->setText("taken");
    f->MailNowBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(Subjects(2), Strings{"taken"}) << "the server has it: it is not sent again";
    EXPECT_EQ(Composes(), 0);
}

TEST_F(SendingTest, AnAcceptedMessageIsFiledAsSentWhileTheServerIsStillTakingLeave)
{
    // A kill while the server does not answer QUIT must find the message filed
    // as sent, not still queued to be sent again.
    const char* const script = R"([["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"],
        ["expect_data"], ["send", "250 accepted\r\n"], ["expect"], ["sleep", 5]])";
    // What the two mailboxes held when Stop was clicked.
    Strings sentWhileWaiting, queuedWhileWaiting;
    onSend = [&](TSendMailForm& d) {
        RunEventsUntil([&] { return d.Status->text() == "Message sent"; }, 10000);
        // Waits up to 3 s for the copy to be filed before looking.
        RunEventsUntil([&] { return !Mailbox(2).empty(); }, 3000);
        sentWhileWaiting = Subjects(2);
        queuedWhileWaiting = Subjects(4);
        d.Stop->click();
    };

    Queue("bob@example.org|Bob", "queued", {"one"});
    {
        ScriptedServer server(script);
        ASSERT_TRUE(server.Started());
        Settings.SMTP.Port = server.Port();
        window->SendQueuedBtnClick();
    }
    EXPECT_EQ(sentWhileWaiting, Strings{"queued"});
    // The queued copy had already left mailbox 4 before Stop.
    EXPECT_TRUE(queuedWhileWaiting.empty());
    EXPECT_EQ(Subjects(2), Strings{"queued"}) << "moved once";
    EXPECT_TRUE(Mailbox(4).empty());

    ScriptedServer server(script);
    ASSERT_TRUE(server.Started());
    Settings.SMTP.Port = server.Port();
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->ToEdt->setText("bob@example.org");
    f->SubjectEdt->setText("now");
    f->MailNowBtn->click();
    QApplication::processEvents();
    // The second send overwrote sentWhileWaiting, which now lists both.
    EXPECT_EQ(sentWhileWaiting, (Strings{"queued", "now"}));
    EXPECT_EQ(Subjects(2), (Strings{"queued", "now"})) << "the copy is stored once";
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(Composes(), 0);
}

// The process's local time zone, for the span of a scope.
class LocalZone {
public:
    // Saves any TZ value, sets the zone and calls tzset so local-time functions use it at once.
    explicit LocalZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the saved TZ, or removes it when there was none, then calls tzset again.
    ~LocalZone()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Not copyable, since each copy would restore TZ when destroyed.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    // Empty when TZ was unset.
    std::optional<std::string> old_;
};

// Formats a UTC offset in seconds as a sign and HHMM: -18000 gives 300 minutes and "-0500", 19800
// gives 330 minutes and "+0530". The hour is taken modulo 100, so the text always fits the 8-byte
// buffer with its NUL.
std::string ZoneText(int seconds)
{
    const int minutes = std::abs(seconds) / 60;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return buf;
}

TEST_F(SendingTest, EveryKindOfMessagePassesAStrictReaderAndIsDatedInTheZoneOfItsMoment)
{
    // The sink refuses what a strict Postfix refuses: a bare HELO name, 8-bit header bytes.
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.User.RetAddress = "ann@example.org";
    const std::string subject =
        "Notizen f\xc3\xbcr \xc3\x84rzte, die \xc3\xbc"
        "berall gelesen werden sollen";
    // The received message that the reply, forward and redirect kinds act on; its sender and body
    // hold non-ASCII UTF-8.
    AddReceived(
        "J\xc3\xbcrgen Gro\xc3\x9f <juergen@b\xc3\xbc"
        "cher.example>",
        "Termin",
        {"From: J\xc3\xbcrgen Gro\xc3\x9f <juergen@b\xc3\xbc"
         "cher.example>",
         "Subject: Termin", "",
         "Gr\xc3\xbc\xc3\x9f"
         "e,",
         "bis bald"});
    WriteFile(Dir() + "notes.txt", "Notizen f\xc3\xbcr \xc3\x84rzte\r\n");
    // An address|name entry with a non-ASCII domain and name.
    const std::string idnRecipient =
        "dora@m\xc3\xbc"
        "nchen.example|D\xc3\xb6ra";

    // The received message forwarded or redirected from its view window to recipient.
    const auto SendFromView = [&](void (TViewMailForm::*command)(), const std::string& recipient) {
        TViewMailForm* view = View(Window(1), 0);
        ASSERT_TRUE(view);
        (view->*command)();
        auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
        ASSERT_TRUE(f);
        f->ToRecipients = {recipient};
        f->ToEdt->setText(QString::fromStdString(ComposeRecipients::FieldText({recipient})));
        f->MailNowBtn->click();
    };
    // std::map runs the kinds in key order (forward, new, queue, redirect, reply). Each sends
    // exactly one message, so the sink's file numbers stay in step with sent.
    const std::map<std::string, std::function<void()>> kinds = {
        {"new",
         [&] {
             TNewMessageForm* f = OpenCompose();
             ASSERT_TRUE(f);
             f->ToRecipients = {idnRecipient};
             f->ToEdt->setText(QString::fromStdString(ComposeRecipients::FieldText({idnRecipient})));
             f->SubjectEdt->setText(QString::fromStdString(subject));
             f->Memo1->setPlainText(QString::fromUtf8("Hallo D\xc3\xb6ra,\nZweite Zeile\n") + QString(200, 'x'));
             TSendAttachment notes;
             notes.Name = "notes.txt";
             notes.FilePath = Dir() + "notes.txt";
             notes.ContentType = "text/plain";
             f->Attachments = {notes};
             f->MailNowBtn->click();
         }},
        {"reply",
         [&] {
             Select(Window(1), {0});
             window->Reply1Click();
             auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
             ASSERT_TRUE(f);
             f->MailNowBtn->click();
         }},
        {"forward", [&] { SendFromView(&TViewMailForm::ForwardMessage, "bob@example.org"); }},
        {"redirect", [&] { SendFromView(&TViewMailForm::RedirectMessage, idnRecipient); }},
        {"queue",
         [&] {
             // Queues through a new compose window, then sends the queue.
             Queue(idnRecipient, subject,
                   {"Gr\xc3\xbc\xc3\x9f"
                    "e",
                    "aus dem Ausgang"});
             window->Button("SendQueuedBtn")->click();
         }},
    };
    const struct {
        const char* tz;
        std::string userZone; // the setting; "+0000" is its default
        std::string written;  // the zone the Date line must carry; empty: the local one
    } zones[] = {
        {"America/New_York", "+0000", ""},
        {"Asia/Kolkata", "+0000", ""},
        {"Australia/Sydney", "+0000", ""}, // in daylight saving time from October to April
        {"America/New_York", "+0100", "+0100"},
    };
    int sent = 0;
    std::set<std::string> ids;
    // Each zone row sets TZ and the user's zone setting for its five sends.
    for (const auto& z : zones) {
        LocalZone local(z.tz);
        Settings.User.TimeZone = z.userZone;
        for (const auto& [kind, send] : kinds) {
            const std::string what = std::string(z.tz) + " " + z.userZone + " " + kind;
            // Seconds taken before and after the send bracket the Date the reader parses.
            const qint64 before = QDateTime::currentSecsSinceEpoch();
            send();
            QApplication::processEvents();
            const qint64 after = QDateTime::currentSecsSinceEpoch();
            const std::string eml = Dir() + "sink/" + std::to_string(++sent) + ".eml";
            ASSERT_TRUE(fs::exists(eml)) << what << ": " << (Messages().empty() ? "" : Messages().back());
            std::string json;
            // check_strict_mail.py reports problems, the date as seconds and the zone text, and
            // must exit with 0.
            ASSERT_EQ(RunPython({QString(ZVK_TOOLS_DIR) + "/check_strict_mail.py", QString::fromStdString(eml)}, &json),
                      0)
                << what;
            const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
            EXPECT_TRUE(read["problems"].toArray().isEmpty())
                << what << ": " << QJsonDocument(read["problems"].toArray()).toJson().toStdString();
            // The moment of sending, whatever the zone it is written in.
            const qint64 date = static_cast<qint64>(read["date"].toDouble());
            EXPECT_GE(date, before) << what;
            EXPECT_LE(date, after) << what;
            // The offset of the row's zone at this moment, formatted as the Date line writes it.
            const std::string local = ZoneText(QTimeZone(z.tz).offsetFromUtc(QDateTime::currentDateTimeUtc()));
            EXPECT_EQ(Str(read["zone"]), z.written.empty() ? local : z.written) << what;
            // Message-IDs are distinct across all 20 messages, 4 zone rows times 5 kinds.
            EXPECT_TRUE(ids.insert(Str(read["message_id"])).second) << what << ": the Message-ID is new";
            const std::string data = ReadFile(eml);
            // No part carries a Content-Description, as none was set.
            EXPECT_EQ(data.find("Content-Description"), std::string::npos) << what;
            if (kind == "new") {
                EXPECT_NE(data.find("Content-Type: text/plain; charset=utf-8; name=\"notes.txt\""), std::string::npos)
                    << data;
            }
        }
    }
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

TEST_F(SendingTest, ARedirectIsSentByTheUserWithResentLinesAndKeepsTheOriginalFrom)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.User.RetAddress = "ann@example.org";
    AddReceived("Orig Sender <orig@example.net>", "news",
                {"From: Orig Sender <orig@example.net>", "Subject: news", "", "redirected text"});
    TViewMailForm* view = View(Window(1), 0);
    ASSERT_TRUE(view);
    // Redirect from the view window; the text is read-only.
    view->RedirectMessage();
    auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Memo1->isReadOnly());
    f->ToEdt->setText("bob@example.org");
    f->MailLaterBtn->click();
    // Send later is refused for a redirect with a confirmation box, and nothing is queued.
    ASSERT_EQ(Messages(), Strings{"You must select Send Now for redirected messages."});
    EXPECT_EQ(MessageService::Messages()[0].Type, MsgDlgType::Confirmation);
    EXPECT_TRUE(Mailbox(4).empty());
    f->MailNowBtn->click();
    QApplication::processEvents();
    // The envelope names the user: a server checking the sender's domain accepts it.
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@example.org\nbob@example.org\n");
    const QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["from"]), "Orig Sender <orig@example.net>");
    std::map<std::string, std::string> headers;
    for (const QJsonValue& h : back["headers"].toArray())
        headers[Str(h.toArray()[0])] = Str(h.toArray()[1]);
    EXPECT_EQ(headers["Resent-From"], "Ann Example <ann@example.org>");
    EXPECT_EQ(headers["Resent-To"], "bob@example.org");
    EXPECT_FALSE(headers["Resent-Date"].empty());
    // Resent-Date equals the Date header.
    EXPECT_EQ(headers["Resent-Date"], headers["Date"]);
    EXPECT_EQ(Str(back["body"]), "redirected text\n");
    const auto sent = Mailbox(2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Text[0], "From: Ann Example <ann@example.org>") << "the copy names the user";
    // Redirected from its view window: the original is flagged.
    EXPECT_EQ(Mailbox(1)[0].Flag, 'R');
}

TEST_F(SendingTest, AForwardOrRedirectOfTextStoredDecodedGoesOutLabelledAsItsBytesAre)
{
    // The stored header still names the transfer encoding the text came in.
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.User.RetAddress = "ann@example.org";
    AddReceived("Orig Sender <orig@example.net>", "base64",
                {"From: Orig Sender <orig@example.net>", "Subject: base64", "Content-Type: text/plain; charset=utf-8",
                 "Content-Transfer-Encoding: base64", "", "na\xc3\xafve text"});
    AddReceived("Orig Sender <orig@example.net>", "qp",
                {"From: Orig Sender <orig@example.net>", "Subject: qp", "Content-Type: text/plain; charset=iso-8859-1",
                 "Content-Transfer-Encoding: quoted-printable", "", "caf\xe9 au lait"});
    // The expected text for each subject, looked for in the body read back.
    const std::map<std::string, std::string> texts = {{"base64", "na\xc3\xafve text"}, {"qp", "caf\xc3\xa9 au lait"}};
    int sent = 0;
    // Both messages, each forwarded and redirected: four sends, numbered 1 to 4 in the sink.
    for (int row : {0, 1}) {
        for (bool redirect : {false, true}) {
            TViewMailForm* view = View(Window(1), row);
            ASSERT_TRUE(view);
            if (redirect)
                view->RedirectMessage();
            else
                view->ForwardMessage();
            auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
            ASSERT_TRUE(f);
            f->ToEdt->setText("bob@example.org");
            f->MailNowBtn->click();
            QApplication::processEvents();
            const QJsonObject back = ReadBack(Dir() + "sink/" + std::to_string(++sent) + ".eml");
            std::string subject = Str(back["subject"]);
            // The subject's last word names the row: "FWD: qp" gives "qp", and a subject without a
            // blank is kept whole, since npos + 1 is 0.
            subject = subject.substr(subject.find_last_of(' ') + 1);
            ASSERT_EQ(texts.count(subject), 1u) << subject;
            EXPECT_NE(Str(back["body"]).find(texts.at(subject)), std::string::npos)
                << subject << (redirect ? " redirected: " : " forwarded: ") << Str(back["body"]);
        }
    }
}

TEST_F(SendingTest, AReplyFromAMailboxWindowGoesToTheSenderWithTheQuotedText)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.Options.AddTextToReply = true;
    // The subject already starts with "RE:", and the reply keeps it as it is.
    AddReceived("Bob Doe <bob@example.org>", "RE: plans",
                {"From: Bob Doe <bob@example.org>", "Subject: RE: plans", "", "see you"});
    TMailboxForm* box = Window(1);
    Select(box, {0});
    window->Reply1Click();
    auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
    ASSERT_TRUE(f);
    f->MailNowBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@pop.example.org\nbob@example.org\n");
    const QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["subject"]), "RE: plans");
    EXPECT_EQ(Str(back["to_names"].toArray()[0]), "Bob Doe");
    // The mailbox window's quote starts at the empty line that ends the header.
    EXPECT_EQ(Str(back["body"]),
              "On Mon, 1 Jun 2026 10:00:00 +0200 Bob Doe <bob@example.org> wrote:\n\n> \n> see you\n");
    // The mailbox-window variant leaves the flag alone.
    EXPECT_EQ(Mailbox(1)[0].Flag, 'V');
}

TEST_F(SendingTest, AfterAnAnswerIsSentTheWindowsTheUserWasInComeBackToTheFront)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    AddReceived("Bob Doe <bob@example.org>", "plans", {"From: Bob Doe <bob@example.org>", "Subject: plans", "", "hi"});
    // The widget of the top frame in stacking order, or null when there are no frames.
    const auto front = [&] {
        const auto stack = window->MdiArea()->subWindowList(QMdiArea::StackingOrder);
        return stack.empty() ? nullptr : stack.back()->widget();
    };
    for (const char* command : {"Reply1", "Forward1"}) {
        Window(4); // Pending Messages behind
        TMailboxForm* received = Window(1);
        TViewMailForm* view = View(received, 0);
        ASSERT_TRUE(view) << command;
        view->findChild<QAction*>(command)->trigger();
        auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
        ASSERT_TRUE(f) << command;
        // A forward starts with an empty To field, so one is filled in.
        if (f->ToEdt->text().isEmpty())
            f->ToEdt->setText("cy@example.org");
        f->MailNowBtn->click();
        Settle();
        ASSERT_EQ(Composes(), 0) << command;
        // After the send, the view it was answered from is active and on top; closing the view
        // brings back the mailbox window.
        EXPECT_EQ(window->ActiveChild(), view) << command << ": the view it was answered from";
        EXPECT_EQ(front(), view) << command;
        view->CloseWindow();
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->ActiveChild(), received) << command << ": the mailbox it was opened from";
        EXPECT_EQ(front(), received) << command;
    }
}

TEST_F(SendingTest, AReceivedMessageMovedIntoTheQueueGoesOutUnderTheUsersAddressNotItsAuthors)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.User.RetAddress = "ann@example.org";
    AddReceived("Mallory <mallory@evil.example>", "received",
                {"From: Mallory <mallory@evil.example>", "To: Bob <bob@example.org>", "", "hello"});
    TNMailBox& mb = *window->Mailbox;
    mb.SetCurrentMailBoxNumber(1);
    mb.SetMsg_Number(1);
    // Moves the received message into mailbox 4, so the queue treats it as pending.
    mb.MoveMessage(mb.MailBoxFileName(4));
    window->SendQueuedBtnClick();
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    // The envelope sender is the return address, and the recipient comes from the To line; the
    // author's address is not used.
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@example.org\nbob@example.org\n");
}

TEST_F(SendingTest, AReplyToAFetchedMessageGoesToTheSendersAddressWithItsNameEncoded)
{
    // A decoded word's text is kept in UTF-8 when its charset is one the
    // converter knows; the field shows it.
    const struct {
        const char* name;
        std::string from, address;
        std::string shownName; // UTF-8
    } cases[] = {
        {"iso-8859-1 word", "=?iso-8859-1?Q?J=F6rg?= <jorg@example.test>", "jorg@example.test", "J\xc3\xb6rg"},
        {"utf-8 word", "=?utf-8?B?SsO2cmc=?= <jorg@example.test>", "jorg@example.test", "J\xc3\xb6rg"},
        {"windows-1252 word", "=?windows-1252?Q?=93Ann=94_Lee?= <ann.lee@example.test>", "ann.lee@example.test",
         "\xe2\x80\x9c"
         "Ann"
         "\xe2\x80\x9d Lee"},
        {"koi8-r word", "=?koi8-r?Q?=E9=D7=C1=CE?= <ivan@example.test>", "ivan@example.test",
         "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"},
        {"brackets in the quoted name", "\"Jane <boss@corp.test>\" <jane@example.test>", "jane@example.test",
         "Jane <boss@corp.test>"},
        // The structure is read before the words are decoded: quotes the
        // decoded name holds are text of the name. (Names short enough for
        // one encoded word: Python 3.11 keeps the blank between two in a name.)
        {"quotes in the encoded name", "=?utf-8?B?0J7QntCeICLQoNC+0LPQsCI=?= <info@roga.test>", "info@roga.test",
         "ООО \"Рога\""},
        {"an odd quote in the encoded name", "=?utf-8?B?0KTQk9Cj0J8gItCh0LLRj9C30Yw=?= <svyaz@example.test>",
         "svyaz@example.test", "ФГУП \"Связь"},
        {"encoded word in a quoted string", "\"=?utf-8?B?0J7QntCeICLQoNC+0LPQsCI=?=\" <firm@roga.test>",
         "firm@roga.test", "ООО \"Рога\""},
    };
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    int n = 0;
    // One message per case on the POP3 server, with the case name as subject, so the case can be
    // found whatever order the list shows.
    for (const auto& c : cases)
        dovecot.AddMessage(std::to_string(++n) + ".m",
                           "From: " + c.from + "\r\nTo: ann@example.org\r\nSubject: " + c.name + "\r\n\r\nhello\r\n");
    FetchAsAnn(dovecot);
    ASSERT_EQ(Subjects(1).size(), std::size(cases)) << (Messages().empty() ? "" : Messages()[0]);

    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    // n is reused to number the sink files.
    n = 0;
    for (int row = 0; row < int(std::size(cases)); ++row) {
        TViewMailForm* view = View(Window(1), row);
        ASSERT_TRUE(view);
        // The row's case, found by the view's subject.
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const auto& c) { return view->Subject->text() == c.name; });
        ASSERT_NE(c, std::end(cases)) << view->Subject->text().toStdString();
        view->ReplyToMessage();
        auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
        ASSERT_TRUE(f) << c->name;
        EXPECT_EQ(f->ToEdt->text().toStdString(), c->shownName) << c->name;
        // Leaves the filled field untouched, so the shown name is resolved back to its entry.
        LeaveAsItIs(f->ToEdt);
        f->MailNowBtn->click();
        QApplication::processEvents();
        EXPECT_TRUE(Messages().empty()) << c->name << ": " << Messages()[0];
        MessageService::ClearMessages();
        const std::string base = Dir() + "sink/" + std::to_string(++n);
        EXPECT_EQ(ReadFile(base + ".env"), "ann@example.org\n" + c->address + "\n") << c->name;
        const QJsonObject back = ReadBack(base + ".eml");
        EXPECT_EQ(Str(back["to_addresses"].toArray()[0]), c->address) << c->name;
        EXPECT_EQ(Str(back["to_names"].toArray()[0]), c->shownName) << c->name;
        const Strings lines = Lines(ReadFile(base + ".eml"));
        // The To header line must be ASCII only, with the name encoded.
        const auto to = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("To: ", 0) == 0; });
        ASSERT_NE(to, lines.end()) << c->name;
        EXPECT_TRUE(std::all_of(to->begin(), to->end(), [](char b) { return static_cast<unsigned char>(b) < 128; }))
            << c->name << ": " << *to;
        EXPECT_EQ(Composes(), 0) << c->name;
    }
}

TEST_F(SendingTest, AReplyToFetchedMailGoesToOneAddressAndQuotesTheTextAsShown)
{
    const struct {
        const char* fixture; // in tests/data/replying
        std::string subject, address, toName, body;
    } cases[] = {
        {"from-two-authors.eml", "two authors", "james@example.test", "James",
         "On Tue, 2 Jun 2026 09:00:00 +0200 James <james@example.test>, Andre <andre@example.test> wrote:\n\n"
         "> We both wrote this.\n"},
        {"from-two-bare-addresses.eml", "two bare addresses", "tim@example.test", "",
         "On Tue, 2 Jun 2026 09:05:00 +0200 tim@example.test concierge@example.test wrote:\n\n"
         "> The room is ready.\n"},
        {"plain-without-mime-headers.eml", "no mime headers", "bob@example.test", "Bob Plain",
         "On Tue, 2 Jun 2026 09:10:00 +0200 Bob Plain <bob@example.test> wrote:\n\n> first line\n> second line\n"},
    };
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    for (const auto& c : cases)
        dovecot.AddMessage(c.fixture, ReadFile(std::string(ZVK_TEST_DATA) + "/replying/" + c.fixture));
    Settings.POP3.Server = "127.0.0.1";
    Settings.POP3.Port = dovecot.Port();
    Settings.POP3.Password = "secret";
    Settings.User.RetAddress = "ann@example.org";
    Settings.Options.AddTextToReply = true;
    runChecks = true;
    // Fetches the fixtures, with the mail check's dialog run.
    window->CheckMail2Click();
    ASSERT_EQ(Subjects(1).size(), std::size(cases)) << (Messages().empty() ? "" : Messages()[0]);

    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    int n = 0;
    // The view window quotes the text it shows, the mailbox window the stored text.
    for (const bool fromView : {true, false}) {
        for (int row = 0; row < int(std::size(cases)); ++row) {
            if (fromView) {
                TViewMailForm* view = View(Window(1), row);
                ASSERT_TRUE(view);
                view->ReplyToMessage();
            } else {
                Select(Window(1), {row});
                window->Reply1Click();
            }
            auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
            ASSERT_TRUE(f) << row;
            // Found by the reply's subject, "Re: " followed by the case subject.
            const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) {
                return f->SubjectEdt->text().toStdString() == "Re: " + c.subject;
            });
            ASSERT_NE(c, std::end(cases)) << f->SubjectEdt->text().toStdString();
            const std::string name = std::string(c->fixture) + (fromView ? " from the view" : " from the mailbox");
            LeaveAsItIs(f->ToEdt);
            f->MailNowBtn->click();
            QApplication::processEvents();
            EXPECT_TRUE(Messages().empty()) << name << ": " << Messages()[0];
            MessageService::ClearMessages();
            const std::string base = Dir() + "sink/" + std::to_string(++n);
            ASSERT_TRUE(fs::exists(base + ".eml")) << name << ": nothing arrived";
            EXPECT_EQ(ReadFile(base + ".env"), "ann@example.org\n" + c->address + "\n") << name;
            const QJsonObject back = ReadBack(base + ".eml");
            EXPECT_EQ(Str(back["to_addresses"].toArray()[0]), c->address) << name;
            EXPECT_EQ(Str(back["to_names"].toArray()[0]), c->toName) << name;
            // The stored text's quote starts at the empty line that ends its header.
            std::string body = c->body;
            // For a mailbox-window reply "> " follows the attribution's empty line: "wrote:\n\n>
            // first" becomes "wrote:\n\n> \n> first".
            if (!fromView)
                body.insert(body.find("\n\n") + 2, "> \n");
            EXPECT_EQ(Str(back["body"]), body) << name;
            EXPECT_EQ(Composes(), 0) << name;
        }
    }
}

// Mail in other charsets, fetched from Dovecot: the list, the view window, a
// reply and a forward show and send its characters (the reply as UTF-8).
TEST_F(SendingTest, MailInOtherCharsetsIsReadRepliedToAndForwardedAsItsCharacters)
{
    const struct {
        const char* file;
        std::string subject, name, address, bodyLine; // UTF-8
    } cases[] = {
        {"iso-2022-jp", "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe3\x81\x8a\xe7\x9f\xa5\xe3\x82\x89\xe3\x81\x9b",
         "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e", "taro@example.jp",
         "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82"},
        {"shift_jis", "\xe8\xa6\x8b\xe7\xa9\x8d\xe3\x82\x82\xe3\x82\x8a\xe3\x81\xae\xe4\xbb\xb6",
         "\xe4\xbd\x90\xe8\x97\xa4\xe8\x8a\xb1\xe5\xad\x90", "hanako@example.jp",
         "\xe8\xa6\x8b\xe7\xa9\x8d\xe6\x9b\xb8\xe3\x82\x92\xe9\x80\x81\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99"
         "\xe3\x80\x82"},
        {"ks_c_5601", "\xed\x9a\x8c\xec\x9d\x98 \xec\x95\x88\xeb\x82\xb4", "\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98",
         "chulsoo@example.kr", "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94."},
        {"koi8-r",
         "\xd0\x92\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87\xd0\xb0 \xd0\xb7\xd0\xb0\xd0\xb2\xd1\x82\xd1\x80\xd0\xb0",
         "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2", "ivan@example.ru",
         "\xd0\x94\xd0\xbe\xd0\xb1\xd1\x80\xd1\x8b\xd0\xb9 \xd0\xb4\xd0\xb5\xd0\xbd\xd1\x8c!"},
        {"iso-8859-2", "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84",
         "\xc5\x81ukasz Kowalski", "lukasz@example.pl", "Dzie\xc5\x84 dobry,"},
        {"encoded-words-folded", "MySurvey.com: You have a survey", "MySurvey.com Team", "team@mysurvey.example",
         "Please take part."},
        {"iso-2022-jp-extensions", "①会議の資料を送ります。", "㈱山田商事", "info@yamada.example.jp",
         "№12 ㈱山田商事 纊"},
        {"iso-2022-jp-raw-header", "日本語の件名", "鈴木一郎", "ichiro@example.jp", "本文です。"},
        {"iso-8859-8-i", "שלום עולם", "דוד כהן", "david@example.co.il", "שלום, מה שלומך?"},
        {"utf-16", "UTF-16 text", "Windows User", "user@example.com", "こんにちは、世界。"},
        {"utf-32-bom-unlabelled", "UTF-32 part", "Wide Sender", "wide@example.com", "Grüße aus 東京"},
    };
    // An 8-bit text part's lines come back from Python's reading with their CR.
    const auto Body = [](const QJsonObject& back) { return back["body"].toString().remove(u'\r').toStdString(); };
    DovecotServer dovecot(Dir(), "ann", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    int n = 0;
    for (const auto& c : cases)
        dovecot.AddMessage(std::to_string(++n) + ".m",
                           ReadFile(std::string(ZVK_TEST_DATA) + "/charsets/" + c.file + ".eml"));
    FetchAsAnn(dovecot);
    const Strings subjects = Subjects(1);
    ASSERT_EQ(subjects.size(), std::size(cases)) << (Messages().empty() ? "" : Messages()[0]);
    // Every subject is shown decoded in the list.
    for (const auto& c : cases)
        EXPECT_NE(std::find(subjects.begin(), subjects.end(), c.subject), subjects.end()) << c.file;

    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    Settings.Options.AddTextToReply = true;
    n = 0;
    for (int row = 0; row < int(std::size(cases)); ++row) {
        TViewMailForm* view = View(Window(1), row);
        ASSERT_TRUE(view);
        const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) {
            return view->Subject->text() == QString::fromStdString(c.subject);
        });
        ASSERT_NE(c, std::end(cases)) << view->Subject->text().toStdString();
        // The view shows a body line, and the From as name <address>.
        EXPECT_TRUE(view->Memo->toPlainText().contains(QString::fromStdString(c->bodyLine))) << c->file;
        EXPECT_EQ(view->From->text().toStdString(), c->name + " <" + c->address + ">") << c->file;

        view->ReplyToMessage();
        auto* reply = qobject_cast<TNewMessageForm*>(window->ActiveChild());
        ASSERT_TRUE(reply) << c->file;
        reply->MailNowBtn->click();
        QApplication::processEvents();
        EXPECT_TRUE(Messages().empty()) << c->file << ": " << Messages()[0];
        MessageService::ClearMessages();
        // Reply and forward each add one sink file, so n rises twice per row.
        std::string base = Dir() + "sink/" + std::to_string(++n);
        EXPECT_EQ(ReadFile(base + ".env"), "ann@example.org\n" + c->address + "\n") << c->file;
        QJsonObject back = ReadBack(base + ".eml");
        EXPECT_EQ(Str(back["subject"]), "Re: " + c->subject) << c->file;
        EXPECT_EQ(Str(back["to_names"].toArray()[0]), c->name) << c->file;
        EXPECT_NE(Body(back).find("> " + c->bodyLine + "\n"), std::string::npos) << c->file;
        // The reader finds no defects in the reply.
        EXPECT_TRUE(back["defects"].toArray().isEmpty()) << c->file;

        view->ForwardMessage();
        auto* forward = qobject_cast<TNewMessageForm*>(window->ActiveChild());
        ASSERT_TRUE(forward) << c->file;
        forward->ToEdt->setText("bob@example.org");
        forward->MailNowBtn->click();
        QApplication::processEvents();
        EXPECT_TRUE(Messages().empty()) << c->file << ": " << Messages()[0];
        MessageService::ClearMessages();
        base = Dir() + "sink/" + std::to_string(++n);
        back = ReadBack(base + ".eml");
        EXPECT_EQ(Str(back["subject"]), "FWD: " + c->subject) << c->file;
        // The forward carries the sender line "name: address" and the body line.
        EXPECT_NE(Body(back).find(c->name + ": " + c->address + "\n"), std::string::npos) << c->file;
        EXPECT_NE(Body(back).find(c->bodyLine + "\n"), std::string::npos) << c->file;
    }
}

TEST_F(SendingTest, SendNowGoesToEveryRecipientTheFieldsShowOrSaysWhoItCannotFind)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    Settings.SMTP.Port = sink.Port();
    const std::string refused = "No address is known for ";
    const struct {
        const char* name;
        std::function<void(TNewMessageForm*)> fill;
        // The recipients the server got; empty when nothing went out.
        std::string envelope;
        Strings said;
        // The names the reader gets for To, compared only when the row lists them.
        Strings toNames;
        // The sent copy's first To line, when the row looks at it.
        std::string copyTo = {};
    } cases[] = {
        {"a name nobody knows beside an address",
         [](TNewMessageForm* f) { Leave(f->ToEdt, "nosuchnick, erin@example.net"); },
         "",
         {refused + "nosuchnick.\r\rType the address, or a nickname from the address book."},
         {}},
        {"the same with the field still being typed in",
         [](TNewMessageForm* f) { f->ToEdt->setText("erin@example.net, nosuchnick"); },
         "",
         {refused + "nosuchnick.\r\rType the address, or a nickname from the address book."},
         {}},
        {"a comma before the part holding the address",
         [](TNewMessageForm* f) { Leave(f->ToEdt, "Doe, Jane <jane@example.test>"); },
         "jane@example.test\n",
         {},
         {"Doe, Jane"},
         "To: Doe, Jane <jane@example.test>"},
        {"a comma in a quoted name",
         [](TNewMessageForm* f) { Leave(f->ToEdt, "\"Doe, Jane\" <jane@example.test>, erin@example.net"); },
         "jane@example.test\nerin@example.net\n",
         {},
         {"Doe, Jane", ""}},
        {"a typed bar is text",
         [](TNewMessageForm* f) { Leave(f->ToEdt, "Jane|jane@example.test"); },
         "",
         {refused + "Jane|jane@example.test.\r\rType the address, or a nickname from the address book."},
         {}},
        {"a typed bar in a name",
         [](TNewMessageForm* f) { Leave(f->ToEdt, "Ja|ne <jane@example.test>"); },
         "jane@example.test\n",
         {},
         {"Ja|ne"}},
        {"two entries with one name, field edited",
         [](TNewMessageForm* f) {
             // Two entries with the same name; the edited field keeps both, in order, and adds
             // erin after them.
             f->ToRecipients = {"ann@home.test|Ann Smith", "ann@work.test|Ann Smith"};
             f->ToEdt->setText("Ann Smith, Ann Smith");
             Leave(f->ToEdt, "Ann Smith, Ann Smith, erin@example.net");
         },
         "ann@home.test\nann@work.test\nerin@example.net\n",
         {},
         {"Ann Smith", "Ann Smith", ""}},
        {"a name without address first in its list",
         [](TNewMessageForm* f) {
             // Its blank keeps the component from looking elsewhere for the
             // first recipient; the server refuses the blank alone.
             f->ToRecipients = {"|Nameless", "bob@example.org"};
             f->ToEdt->setText("Nameless, bob@example.org");
         },
         "bob@example.org\n",
         {"The message was sent, but the mail server refused this recipient:\r\r \r553 5.1.3 Error: malformed address"},
         {},
         "To: Nameless < >"},
    };
    // n counts only messages that went out, so a refused row checks that file n + 1 does not
    // exist.
    int n = 0;
    for (const auto& c : cases) {
        MessageService::ClearMessages();
        QPointer<TNewMessageForm> f = OpenCompose();
        ASSERT_TRUE(f) << c.name;
        c.fill(f);
        f->MailNowBtn->click();
        QApplication::processEvents();
        EXPECT_EQ(Messages(), c.said) << c.name;
        if (c.envelope.empty()) {
            EXPECT_FALSE(Exists(Dir() + "sink/" + std::to_string(n + 1) + ".env")) << c.name << ": nothing is sent";
            EXPECT_EQ(Composes(), 1) << c.name << ": the window stays";
            // Closed if it still exists, so the next row starts with no compose window.
            if (f)
                f->CloseWindow();
            EXPECT_EQ(Composes(), 0) << c.name;
            continue;
        }
        const std::string base = Dir() + "sink/" + std::to_string(++n);
        EXPECT_EQ(ReadFile(base + ".env"), "ann@pop.example.org\n" + c.envelope) << c.name;
        const QJsonObject back = ReadBack(base + ".eml");
        Strings names;
        for (const QJsonValue& v : back["to_names"].toArray())
            names.push_back(Str(v));
        if (!c.toNames.empty()) {
            EXPECT_EQ(names, c.toNames) << c.name;
        }
        if (!c.copyTo.empty()) {
            const auto sent = Mailbox(2);
            ASSERT_FALSE(sent.empty()) << c.name;
            ASSERT_GT(sent.back().Text.size(), 1u) << c.name;
            // Text[1] is the stored copy's first To line, after the From line.
            EXPECT_EQ(sent.back().Text[1], c.copyTo) << c.name;
        }
    }
    EXPECT_EQ(Subjects(2).size(), std::size_t(n)) << "a copy of each message sent";
}
