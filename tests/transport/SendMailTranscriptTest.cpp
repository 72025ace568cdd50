// The SMTP dialogue against a played server.
#include "transport/SendMail.h"
#include "transport/WinsockCodes.h"

#include "support/TranscriptFixture.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

class SmtpTranscript : public TranscriptFixture<SendMail> {
protected:
    void Fresh() override
    {
        NewComponent();
        mail->SMTP_Server = "smtp.example";
        mail->FROM_Address = "alice@example.org";
        mail->FROM_Name = "Alice";
        mail->Subject = "Hi";
        mail->ListTo = {"bob@example.org|Bob"};
        mail->MailText = {"hello"};
        mail->OnMailInfo = [this](SendMail*, SendMailInfo i, const std::string& t) {
            if (i != smiDataSent && i != smiReply && i != smiBodySize && i != smiBodyProgress)
                RecordInfo(i, t);
        };
    }

    // Plays the dialogue up to the reply to DATA.
    void UpToData(const std::vector<std::string>& rcptReplies = {"250 ok"})
    {
        // Accept stands for the connection being made. Each Feed hands the client one piece of
        // server text, and TakeWritten returns what the client has written since the last take.
        mail->SetAction(TMailAction::Send_Mail);
        fake->Accept();
        fake->Feed("220 hi\r\n");
        EXPECT_EQ(fake->TakeWritten(), "HELO client.example\r\n");
        fake->Feed("250 hello\r\n");
        EXPECT_EQ(fake->TakeWritten(), "MAIL FROM:<alice@example.org>\r\n");
        fake->Feed("250 ok\r\n");
        // Each reply in rcptReplies answers one RCPT. The client's next command (DATA after the
        // last 2xx) is left unread for the caller to take.
        for (const std::string& r : rcptReplies) {
            EXPECT_EQ(fake->TakeWritten().rfind("RCPT TO:<", 0), 0u);
            fake->Feed(r + "\r\n");
        }
    }
};

TEST_F(SmtpTranscript, AWholeSendEndsAfterTheQuitReplyEvenWithoutClose)
{
    UpToData();
    EXPECT_EQ(fake->TakeWritten(), "DATA\r\n");
    fake->Feed("354 go\r\n");
    std::string data = fake->TakeWritten();
    EXPECT_NE(data.find("\r\nhello\r\n.\r\n"), std::string::npos);
    // The message must end with CRLF "." CRLF, so the last text line is ended before the
    // terminating dot.
    EXPECT_EQ(data.substr(data.size() - 5), "\r\n.\r\n");
    fake->Feed("250 queued\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    // A 221 with no close is enough to finish: done reaches 1 and the component closes the
    // connection itself.
    fake->Feed("221 bye\r\n"); // and the server never closes
    Settle();
    EXPECT_TRUE(mail->Transfer_OK);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(fake->open);
    EXPECT_TRUE(HasEvent("info smiMessageAccepted "));
    EXPECT_TRUE(HasEvent("info smiDisconnected "));
    // Once the send has ended, a late close from the peer adds no further event, so
    // smiDisconnected stays the last one.
    fake->PeerCloses(); // a late close reports nothing
    Settle();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(events.back(), "info smiDisconnected ");
}

TEST_F(SmtpTranscript, AMultiLineGreetingGetsOneHelo)
{
    mail->SetAction(TMailAction::Send_Mail);
    fake->Accept();
    // The split line "220-sec"/"ond" and the "220-" continuation lines write nothing. HELO goes
    // out only after the final "220 " line.
    fake->Feed("220-first\r\n220-sec");
    EXPECT_EQ(fake->TakeWritten(), "");
    fake->Feed("ond\r\n220 last\r\n");
    EXPECT_EQ(fake->TakeWritten(), "HELO client.example\r\n");
}

TEST_F(SmtpTranscript, RecipientOrderFromCcAndBcc)
{
    mail->ListTo.clear();
    mail->Listcc = {"c1@x", "c2@x|Cee Two"};
    mail->ListBcc = {"b1@x"};
    UpToData({"250 ok", "250 ok", "250 ok"});
    // With ListTo empty, TO_Address takes the first cc address. RCPTs go out in cc then Bcc order,
    // and only cc reaches a header.
    EXPECT_EQ(mail->TO_Address, "c1@x");
    EXPECT_EQ(fake->TakeWritten(), "DATA\r\n");
    std::vector<std::string> rcpts;
    const std::string recipient = "info smiRecipient ";
    for (const auto& e : events)
        if (e.rfind(recipient, 0) == 0)
            rcpts.push_back(e.substr(recipient.size()));
    EXPECT_EQ(rcpts, (std::vector<std::string>{"c1@x", "c2@x", "b1@x"}));
    fake->Feed("354 go\r\n");
    std::string data = fake->TakeWritten();
    EXPECT_EQ(data.find("b1@x"), std::string::npos); // Bcc appears in no header
    EXPECT_NE(data.find("cc: c1@x, Cee Two <c2@x>\r\n"), std::string::npos);
}

TEST_F(SmtpTranscript, CallerSetToAddressGoesFirstAndIntoTheList)
{
    mail->TO_Address = "first@x";
    mail->ListTo = {"second@x"};
    UpToData({"250 ok", "250 ok"});
    // A caller-set TO_Address is put at the front of ListTo with an empty name after the bar, so
    // it is sent to first.
    EXPECT_EQ(mail->ListTo, (std::vector<std::string>{"first@x|", "second@x"}));
    EXPECT_TRUE(HasEvent("info smiRecipient first@x"));
    EXPECT_TRUE(HasEvent("info smiRecipient second@x"));
}

TEST_F(SmtpTranscript, RejectedRecipientsAreKeptAndTheRestGoesOn)
{
    mail->ListTo = {"a@x", "|Nobody", "c@x"};
    UpToData({"550-no\r\n550 such user", "250 ok", "250 ok"});
    EXPECT_EQ(fake->TakeWritten(), "DATA\r\n");
    // The refused recipient is kept together with its full reply, its two lines joined by CR. The
    // remaining recipients still get their RCPTs, and DATA follows.
    EXPECT_EQ(mail->RejectedRecipients, (std::vector<SendMail::RejectedRecipient>{{"a@x", "550-no\r550 such user"}}));
    EXPECT_TRUE(HasEvent("info smiRecipientRejected a@x"));
}

TEST_F(SmtpTranscript, AFinalRefusalIsAnsweredWithQuitAndCarriesTheReply)
{
    // Each row plays the server up to its refusal.
    const struct {
        const char* name;
        std::vector<std::string> lines; // what the server sends, one reply a line
        std::string reply;              // the reply as the error names it
        bool closes;                    // the server closes instead of answering QUIT
    } rows[] = {
        {"a refusing greeting", {"554 no service here"}, "554 no service here", false},
        {"HELO refused", {"220 hi", "501 5.5.2 bad name"}, "501 5.5.2 bad name", false},
        {"sender refused over two lines",
         {"220 hi", "250 hello", "553-no\r\n553 sender refused"},
         "553-no\r553 sender refused",
         false},
        {"every recipient refused",
         {"220 hi", "250 hello", "250 ok", "550 no", "550 5.5.2 <vm>: Helo command rejected"},
         "550 5.5.2 <vm>: Helo command rejected",
         false},
        {"DATA refused",
         {"220 hi", "250 hello", "250 ok", "250 ok", "250 ok", "554 no valid recipients"},
         "554 no valid recipients",
         true},
        {"the message refused after its end",
         {"220 hi", "250 hello", "250 ok", "250 ok", "250 ok", "354 go", "550 5.6.0 improper use of 8-bit data"},
         "550 5.6.0 improper use of 8-bit data",
         false},
    };
    for (const auto& r : rows) {
        Fresh();
        mail->ListTo = {"a@x", "b@x"};
        mail->SetAction(TMailAction::Send_Mail);
        fake->Accept();
        std::string written;
        // Only what was written after the last line counts: that is the client's answer to the
        // refusal.
        for (const std::string& line : r.lines) {
            fake->Feed(line + "\r\n");
            written = fake->TakeWritten();
        }
        // Checks the last six bytes. The guard keeps substr in range when fewer than six bytes
        // were written.
        EXPECT_EQ(written.substr(written.size() >= 6 ? written.size() - 6 : 0), "QUIT\r\n") << r.name;
        EXPECT_TRUE(HasEvent("error smeUnexpectedResponse Unexpected response: " + r.reply)) << r.name;
        // A refusal alone does not end the send; it ends on the QUIT reply or on a close. The
        // "DATA refused" row closes instead of answering.
        EXPECT_EQ(done, 0) << r.name << ": the server's answer to QUIT is awaited";
        if (r.closes)
            fake->PeerCloses();
        else
            fake->Feed("221 bye\r\n");
        Settle();
        EXPECT_EQ(done, 1) << r.name;
        EXPECT_FALSE(fake->open) << r.name;
        EXPECT_FALSE(mail->Transfer_OK) << r.name;
        const auto errors = std::count_if(events.begin(), events.end(),
                                          [](const std::string& e) { return e.rfind("error ", 0) == 0; });
        // Exactly one error event per row, even though closing or timing out afterwards could add
        // more.
        EXPECT_EQ(errors, 1) << r.name << ": only the refusal is told";
    }
}

TEST_F(SmtpTranscript, ARefusalThatIsNeverFollowedByAQuitReplyStillEnds)
{
    mail->SetAction(TMailAction::Send_Mail);
    fake->Accept();
    fake->Feed("554 go away\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    // The outcome is known: the farewell is awaited only briefly.
    EXPECT_EQ(fake->replyAllowance, TransportLimits::kSmtpQuitAfterRefusalAllowance);
    fake->TimeOut();
    Settle();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "error smeUnexpectedResponse Unexpected response: 554 go away"),
              1);
}

TEST_F(SmtpTranscript, AReplyWithoutThreeDigitsIsUnexpected)
{
    mail->SetAction(TMailAction::Send_Mail);
    fake->Accept();
    fake->Feed("hello there\r\n");
    Settle();
    // A reply with no leading three digits gets no QUIT, and nothing is written at all.
    EXPECT_EQ(fake->TakeWritten(), "");
    EXPECT_TRUE(HasEvent("error smeUnexpectedResponse Unexpected response: hello there"));
}

TEST_F(SmtpTranscript, NoRecipientsNeverConnects)
{
    mail->ListTo.clear();
    mail->SetAction(TMailAction::Send_Mail);
    Settle();
    EXPECT_TRUE(HasEvent("error smeNoRecipients Mail Destination Error"));
    // With no recipients, the error comes before any connection is opened, and done still fires
    // exactly once.
    EXPECT_EQ(fake->opens, 0);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(mail->Transfer_OK);
}

TEST_F(SmtpTranscript, AddressesThatCannotStandInACommandAreRefusedBeforeConnecting)
{
    const struct {
        const char* name;
        std::string from;
        std::vector<std::string> bcc;
        std::string error; // empty: the send goes on
    } rows[] = {
        {"line break in the sender", "a@x>\r\nRCPT TO:<victim@y", {}, "holds a line break or NUL byte"},
        {"NUL in a recipient", "alice@example.org", {std::string("v@y\0x", 5)}, "holds a line break or NUL byte"},
        {"two addresses with a blank",
         "alice@example.org",
         {"tim@example.test concierge@example.test"},
         "The address \"tim@example.test concierge@example.test\" holds a blank"},
        {"a blank inside a quoted local part", "alice@example.org", {"\"tim doe\"@example.test"}, ""},
        {"a lone blank for a name without an address", "alice@example.org", {" "}, ""},
        {"letters outside ASCII before the @",
         "alice@example.org",
         {"j\xc3\xbcrgen@example.test"},
         "The address \"j\xc3\xbcrgen@example.test\" holds letters outside ASCII before the @"},
        {"a sender with letters outside ASCII before the @",
         "\xc3\xa5sa@example.org",
         {},
         "holds letters outside ASCII"},
        {"letters outside ASCII only in the domain",
         "alice@example.org",
         {"bob@b\xc3\xbc"
          "cher.example"},
         ""},
    };
    for (const auto& r : rows) {
        Fresh();
        mail->FROM_Address = r.from;
        mail->ListBcc = r.bcc;
        mail->SetAction(TMailAction::Send_Mail);
        Settle();
        // A refused row never opens a connection. An allowed row opens exactly one, and the loop
        // moves on without playing the dialogue.
        EXPECT_EQ(fake->opens, r.error.empty() ? 1 : 0) << r.name;
        if (r.error.empty())
            continue;
        EXPECT_EQ(done, 1) << r.name;
        // The error must be a smeComponentError whose text contains the row's phrase. A substring
        // match lets rows give only part of the message.
        const bool named = std::any_of(events.begin(), events.end(), [&](const std::string& e) {
            return e.rfind("error smeComponentError", 0) == 0 && e.find(r.error) != std::string::npos;
        });
        EXPECT_TRUE(named) << r.name;
    }
}

TEST_F(SmtpTranscript, HeloNamesAFullyQualifiedHostOrTheConnectionsAddressLiteral)
{
    const struct {
        const char* name;
        std::string host, address, helo;
    } rows[] = {
        {"a qualified name", "mail.client.example", "10.1.2.3", "mail.client.example"},
        {"a bare host name", "vm", "127.0.0.1", "[127.0.0.1]"},
        {"no name", "", "10.1.2.3", "[10.1.2.3]"},
        {"a name with an empty label", "vm.", "10.1.2.3", "[10.1.2.3]"},
        {"a name with a character no domain holds", "my_box.lan", "10.1.2.3", "[10.1.2.3]"},
        {"an IPv6 connection", "vm", "::1", "[IPv6:::1]"},
    };
    for (const auto& r : rows) {
        Fresh();
        fake->localName = r.host;
        fake->localAddress = r.address;
        mail->SetAction(TMailAction::Send_Mail);
        fake->Accept();
        fake->Feed("220 hi\r\n");
        EXPECT_EQ(fake->TakeWritten(), "HELO " + r.helo + "\r\n") << r.name;
    }
}

TEST_F(SmtpTranscript, ADomainInAnotherScriptGoesInItsAsciiFormInTheEnvelopeAndTheHeader)
{
    mail->FROM_Address =
        "alice@b\xc3\xbc"
        "cher.example";
    mail->ListTo = {
        "bob@m\xc3\xbc"
        "nchen.example|Bob",
        "carl@xn--mnchen-3ya.example"};
    // Domains outside ASCII are sent in their ASCII "xn--" form in MAIL FROM, RCPT TO and the
    // From, To and cc headers. An address already in that form passes through unchanged.
    mail->Listcc = {"dora@\xe4\xbe\x8b\xe3\x81\x88.example"};
    mail->SetAction(TMailAction::Send_Mail);
    fake->Accept();
    fake->Feed("220 hi\r\n");
    fake->TakeWritten();
    fake->Feed("250 hello\r\n");
    EXPECT_EQ(fake->TakeWritten(), "MAIL FROM:<alice@xn--bcher-kva.example>\r\n");
    std::string rcpts;
    for (int i = 0; i < 3; ++i) {
        fake->Feed("250 ok\r\n");
        rcpts += fake->TakeWritten();
    }
    EXPECT_EQ(rcpts,
              "RCPT TO:<bob@xn--mnchen-3ya.example>\r\nRCPT TO:<carl@xn--mnchen-3ya.example>\r\n"
              "RCPT TO:<dora@xn--r8jz45g.example>\r\n");
    fake->Feed("250 ok\r\n");
    EXPECT_EQ(fake->TakeWritten(), "DATA\r\n");
    fake->Feed("354 go\r\n");
    const std::string data = fake->TakeWritten();
    const std::string header = data.substr(0, data.find("\r\n\r\n"));
    EXPECT_NE(header.find("From: Alice <alice@xn--bcher-kva.example>\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("To: Bob <bob@xn--mnchen-3ya.example>, carl@xn--mnchen-3ya.example\r\n"), std::string::npos)
        << header;
    EXPECT_NE(header.find("cc: dora@xn--r8jz45g.example\r\n"), std::string::npos) << header;
    // The header may not hold any byte above 126, so no raw UTF-8 is left from any of the
    // addresses.
    EXPECT_TRUE(std::none_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) > 126; }))
        << header;
}

TEST_F(SmtpTranscript, SecondStartIsOnlyReported)
{
    mail->SetAction(TMailAction::Send_Mail);
    // A second start while a send is running only reports smiBusy, and no second connection is
    // opened.
    mail->SetAction(TMailAction::Send_Mail);
    EXPECT_TRUE(HasEvent("info smiBusy "));
    EXPECT_EQ(fake->opens, 1);
}

TEST_F(SmtpTranscript, OnlyTwoHundredFiftySixAttachmentsAreHeld)
{
    TSendAttachment a;
    for (int i = 0; i < 257; ++i) {
        a.FilePath = "/f" + std::to_string(i);
        mail->AddAttachment(a);
    }
    // The 257th attachment is dropped. Slots count from 1, so slot 256 is the last one held, and
    // after ClearAttachments slot 1 is empty.
    EXPECT_EQ(mail->Attachments.size(), 256u);
    EXPECT_NE(mail->AttachmentSlot(256), nullptr);
    mail->ClearAttachments();
    EXPECT_TRUE(mail->Attachments.empty());
    EXPECT_EQ(mail->AttachmentSlot(1), nullptr);
}

TEST_F(SmtpTranscript, AMissingAttachmentFailsTheSendBeforeConnecting)
{
    TSendAttachment a;
    a.FilePath = Dir() + "missing.pdf";
    mail->AddAttachment(a);
    mail->SetAction(TMailAction::Send_Mail);
    Settle();
    EXPECT_EQ(fake->opens, 0);
    // A missing file is reported as info smiAttachmentFailed with its path, before any connection.
    // done still fires once and Transfer_OK stays false.
    EXPECT_TRUE(HasEvent("info smiAttachmentFailed " + Dir() + "missing.pdf"));
    EXPECT_FALSE(mail->Transfer_OK);
    EXPECT_EQ(done, 1);
}

TEST_F(SmtpTranscript, AnAttachmentThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    // The FIFO's open for reading would block until a writer comes along. The folder and /dev/zero
    // cover the other kinds of file that are not regular files.
    ASSERT_EQ(::mkfifo((Dir() + "pipe").c_str(), 0600), 0);
    ::mkdir((Dir() + "folder").c_str(), 0700);
    for (const std::string& path : {Dir() + "pipe", Dir() + "folder", std::string("/dev/zero")}) {
        Fresh();
        // Stands in for a writer coming along: it frees a reader blocked in
        // open(), which the send must never be.
        std::atomic<bool> finished = false, readerWasBlocked = false;
        std::thread writer([&] {
            for (int i = 0; i < 300 && !finished; ++i) {
                // A non-blocking write-only open of a FIFO fails while no reader has it open. If
                // it succeeds, the send opened the pipe for reading. The loop tries for at most
                // about 3 s, in 300 steps of 10 ms, and stops once SetAction has returned.
                int fd = ::open((Dir() + "pipe").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    readerWasBlocked = true;
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        TSendAttachment a;
        a.FilePath = path;
        mail->AddAttachment(a);
        mail->SetAction(TMailAction::Send_Mail);
        finished = true;
        writer.join();
        Settle();
        EXPECT_FALSE(readerWasBlocked) << path;
        EXPECT_EQ(fake->opens, 0) << path;
        EXPECT_TRUE(HasEvent("error smeComponentError Cannot open attachment " + path + ": not a regular file"))
            << path;
        EXPECT_EQ(done, 1) << path;
    }
}

TEST_F(SmtpTranscript, EachStepWaitsWithItsOwnAllowance)
{
    using std::chrono::milliseconds;
    auto& r = mail->ReplyAllowances;
    // Gives each allowance a different value so each wait can be traced to its field. The
    // greeting, the HELO reply and the QUIT reply all wait with 1 ms. After 354 the whole message
    // is written at once, so the wait jumps to the final dot's 6 ms and 5 never shows up.
    r = {milliseconds(1), milliseconds(2), milliseconds(3), milliseconds(4), milliseconds(5), milliseconds(6)};
    mail->SetAction(TMailAction::Send_Mail);
    EXPECT_EQ(fake->replyAllowance, milliseconds(1));
    std::vector<std::pair<std::string, milliseconds>> steps = {
        {"220 hi", milliseconds(1)}, {"250 hello", milliseconds(2)}, {"250 ok", milliseconds(3)},
        {"250 ok", milliseconds(4)}, {"354 go", milliseconds(6)},    {"250 queued", milliseconds(1)}};
    fake->Accept();
    for (const auto& [reply, allowance] : steps) {
        fake->Feed(reply + "\r\n");
        EXPECT_EQ(fake->replyAllowance, allowance) << "after " << reply;
    }
    // The QUIT reply never comes: the message is delivered all the same.
    fake->TimeOut();
    Settle();
    EXPECT_TRUE(mail->Transfer_OK);
    EXPECT_FALSE(HasEvent("error smeTimeout Connection timed out"));
    EXPECT_EQ(done, 1);
}

TEST_F(SmtpTranscript, AnAttachmentThatVanishesMidSendNeverEndsTheData)
{
    WriteFile(Dir() + "a.bin", "abc");
    TSendAttachment a;
    a.FilePath = Dir() + "a.bin";
    mail->AddAttachment(a);
    UpToData();
    fake->TakeWritten();
    // Deletes the file after DATA was sent but before 354, so reading the attachment fails partway
    // through the send.
    std::remove((Dir() + "a.bin").c_str());
    fake->Feed("354 go\r\n");
    Settle();
    std::string data = fake->TakeWritten();
    // The final "." must never be sent, or the server would accept a broken message. Instead the
    // connection is closed and the send fails.
    EXPECT_EQ(data.find("\r\n.\r\n"), std::string::npos);
    EXPECT_FALSE(fake->open);
    EXPECT_FALSE(mail->Transfer_OK);
    EXPECT_EQ(done, 1);
}

TEST_F(SmtpTranscript, DotsAreDoubledAndFedTextEndsTheDataCorrectly)
{
    mail->MailText.clear();
    std::vector<std::string> feed = {".first\r\n", "mid\r\n.", "no line end"};
    // With MailText empty, the text comes from OnFeedData one chunk per call. Once the feed is
    // used up, data is left as the callback received it.
    mail->OnFeedData = [&](SendMail*, std::string& data) {
        if (!feed.empty()) {
            data = feed.front();
            feed.erase(feed.begin());
        }
    };
    UpToData();
    fake->TakeWritten();
    fake->Feed("354 go\r\n");
    std::string data = fake->TakeWritten();
    // Dot-stuffing follows the start of each line even across chunks: the "." ending one chunk and
    // "no line end" at the start of the next become "..no line end". The missing line end is added
    // before the final dot.
    EXPECT_NE(data.find("\r\n\r\n..first\r\nmid\r\n..no line end\r\n.\r\n"), std::string::npos) << data;
}

TEST_F(SmtpTranscript, ASingleDotTextLineIsDoubled)
{
    mail->MailText = {"a", ".", "b"};
    UpToData();
    fake->TakeWritten();
    fake->Feed("354 go\r\n");
    EXPECT_NE(fake->TakeWritten().find("\r\na\r\n..\r\nb\r\n.\r\n"), std::string::npos);
}

TEST_F(SmtpTranscript, CancelDuringTheMessageIsQuiet)
{
    UpToData();
    fake->TakeWritten();
    fake->Feed("354 go\r\n");
    // Cancelling after 354 ends the send with no error event, not even for the close that follows,
    // and ListTo is cleared.
    mail->SetAction(TMailAction::Cancel_SendMail);
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(mail->Transfer_OK);
    for (const auto& e : events)
        EXPECT_NE(e.rfind("error", 0), 0u) << e;
    EXPECT_TRUE(mail->ListTo.empty());
}

TEST_F(SmtpTranscript, CloseBeforeAcceptanceIsPremature)
{
    UpToData();
    fake->TakeWritten();
    fake->Feed("354 go\r\n");
    // A plain close after 354 but before acceptance counts as a premature disconnect. A close
    // carrying WSAECONNRESET is reported as a reset, as the next test shows.
    fake->PeerCloses();
    Settle();
    EXPECT_TRUE(HasEvent("error smePrematureDisconnect Prematurely Disconnected"));
    EXPECT_EQ(done, 1);
}

TEST_F(SmtpTranscript, ResetDuringDataIsReported)
{
    UpToData();
    fake->TakeWritten();
    fake->Feed("354 go\r\n");
    fake->PeerCloses(Winsock::WSAECONNRESET);
    Settle();
    EXPECT_TRUE(HasEvent("error smeConnectionReset Connection reset by remote side"));
    EXPECT_EQ(done, 1);
}

TEST_F(SmtpTranscript, KeptConnectionStartsTheNextMessageAtMailFrom)
{
    mail->KeepConnectionOpen = true;
    UpToData();
    fake->TakeWritten();
    fake->Feed("354 go\r\n");
    fake->TakeWritten();
    fake->Feed("250 ok\r\n");
    Settle();
    EXPECT_EQ(done, 1);
    // With KeepConnectionOpen, no QUIT is written after acceptance. The next send goes straight to
    // MAIL FROM on the same connection, without a greeting or HELO.
    EXPECT_EQ(fake->TakeWritten(), "");
    mail->SetAction(TMailAction::Send_Mail);
    EXPECT_EQ(fake->TakeWritten(), "MAIL FROM:<alice@example.org>\r\n");
    EXPECT_EQ(fake->opens, 1);
}

TEST_F(SmtpTranscript, AnEnvelopeSenderGoesInMailFromWhileTheFromLineStays)
{
    mail->EnvelopeFrom = "me@home.example";
    mail->SetAction(TMailAction::Send_Mail);
    fake->Accept();
    fake->Feed("220 hi\r\n");
    fake->TakeWritten();
    fake->Feed("250 hello\r\n");
    // EnvelopeFrom is used only in MAIL FROM. The From header still carries FROM_Name and
    // FROM_Address.
    EXPECT_EQ(fake->TakeWritten(), "MAIL FROM:<me@home.example>\r\n");
    fake->Feed("250 ok\r\n");
    fake->TakeWritten();
    fake->Feed("250 ok\r\n");
    EXPECT_EQ(fake->TakeWritten(), "DATA\r\n");
    fake->Feed("354 go\r\n");
    EXPECT_NE(fake->TakeWritten().find("From: Alice <alice@example.org>\r\n"), std::string::npos);
}

TEST_F(SmtpTranscript, AnEnvelopeSenderWithALineBreakIsRefusedBeforeConnecting)
{
    // A line break in the envelope sender is refused before connecting, the same as in
    // FROM_Address.
    mail->EnvelopeFrom = "me@home.example>\r\nRCPT TO:<x@y";
    mail->SetAction(TMailAction::Send_Mail);
    Settle();
    EXPECT_EQ(fake->opens, 0);
    EXPECT_FALSE(mail->Transfer_OK);
}

TEST_F(SmtpTranscript, SplitRecipientAtTheFirstBar)
{
    std::string a, n;
    // Splits only at the first bar, so later bars stay in the name. An entry with no bar gives an
    // empty name.
    SendMail::SplitRecipient("x@y|Name|More", a, n);
    EXPECT_EQ(a, "x@y");
    EXPECT_EQ(n, "Name|More");
    SendMail::SplitRecipient("bare@y", a, n);
    EXPECT_EQ(a, "bare@y");
    EXPECT_EQ(n, "");
}

} // namespace
