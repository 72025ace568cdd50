// SendMail against aiosmtpd, with Python's email package reading what came,
// and against scripted hostile servers.
#include "LocalPeers.h"
#include "transport/SendMail.h"

#include "support/ScratchEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <gtest/gtest.h>
#include <chrono>
#include <random>
#include <thread>

namespace {

// Fixture that builds SendMail clients aimed at a local port and records the outcome in its own
// fields. errors gets one "<code> <text>" string per OnMailError call, and done counts OnDone
// calls.
class SmtpPeer : public ScratchEnvironment {
protected:
    // Every client made here reports into this fixture's errors and done, so a test reads the
    // result from the fixture, not from the client. The error code is turned into its integer form
    // by std::to_string, which gives entries such as "13 Unexpected response: 451 try later" or "8
    // Connection timed out".
    std::unique_ptr<SendMail> Client(std::uint16_t port)
    {
        auto m = std::make_unique<SendMail>();
        m->SMTP_Server = "127.0.0.1";
        m->SMTP_Port = port;
        m->TimeoutConnect = 10;
        m->FROM_Address = "alice@example.org";
        m->FROM_Name = "Alice Example";
        m->OnMailError = [this](SendMail*, SendMailError e, const std::string& t) {
            errors.push_back(std::to_string(e) + " " + t);
        };
        m->OnDone = [this](SendMail*) { ++done; };
        return m;
    }

    void Run(SendMail& m)
    {
        // The count is taken before the send starts, so only a new OnDone ends the wait, not one
        // left over from an earlier send on the same fixture.
        int before = done;
        m.SetAction(TMailAction::Send_Mail);
        // An ASSERT inside a helper returns only from the helper. If 60000 passes without OnDone,
        // the test carries on and fails on its own later checks.
        ASSERT_TRUE(RunEventsUntil([&] { return done > before; }, 60000));
    }

    // What Python's email package reads from a stored message.
    QJsonObject ReadBack(const std::string& eml)
    {
        std::string json;
        // The script gets the stored message and a folder for the parts it writes out, and prints
        // JSON on stdout. If the exit code is not 0, the test still goes on, and output that is
        // not JSON parses to an empty object, so any field read from it comes back empty.
        EXPECT_EQ(RunPython({QString(ZVK_TOOLS_DIR) + "/read_mail.py", QString::fromStdString(eml),
                             QString::fromStdString(Dir() + "back")},
                            &json),
                  0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    }

    // Writes the bytes under Dir() and returns an attachment that points at that file with the
    // given encoding. Name, content type and description keep their defaults.
    TSendAttachment File(const std::string& name, const std::string& bytes, std::uint8_t enc)
    {
        WriteFile(Dir() + name, bytes);
        TSendAttachment a;
        a.FilePath = Dir() + name;
        a.Encoding = enc;
        return a;
    }

    // Uses a fixed seed, so the same bytes come back on every run and a failure can be repeated.
    // Each 32-bit draw is cut down to a char, so every byte value, including NUL, CR and LF, can
    // appear.
    static std::string Random(std::size_t n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    }

    std::vector<std::string> errors;
    int done = 0;
};

std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

TEST_F(SmtpPeer, EveryEncodingArrivesByteForByteWithItsRecipientsInOrder)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    auto m = Client(sink.Port());
    // Each entry is "address|name". Bob's name holds a comma, and Dee's name holds UTF-8 and
    // double quotes, so both must be quoted or encoded in the header.
    m->ListTo = {"bob@example.org|Doe, Bob", "carol@example.org"};
    m->Listcc = {"dave@example.org|D\xc3\xa9sir\xc3\xa9 \"Dee\""};
    m->ListBcc = {"secret@example.org"};
    m->Subject = "Grüße und eine recht lange Betreffzeile, die über mehrere Zeilen gefaltet werden muss, äöü";
    // "." and "..two dots" need dot-stuffing. The run of 1100 'w' is longer than the 998-byte line
    // limit checked below, so it must be broken up by the encoding.
    m->MailText = {"Hallo Welt, caf\xc3\xa9.", ".", "..two dots", "From the start", std::string(1100, 'w')};
    m->Headers = {"X-Mailer: test"};
    std::string binary = Random(300000, 1);
    std::string text = "plain text line\r\nsecond\tline\r\n\f\r\nend without break";
    std::string qp = Random(5000, 2);
    std::string uu = Random(4000, 3);
    std::string longText = std::string(1500, 'L') + "\n";
    // aeAuto leaves the choice to the sender. The checks at the end show random.bin becoming
    // aeBase64 and notes.txt becoming aePlainText.
    m->AddAttachment(File("random.bin", binary, aeAuto));
    m->AddAttachment(File("notes.txt", text, aeAuto));
    m->AddAttachment(File("qp.dat", qp, aeQuotedPrintable));
    // The filename read back for this part is "pic.uue", not "pic.gif".
    m->AddAttachment(File("pic.gif", uu, aeUUEncode));
    m->AddAttachment(File("long.txt", longText, aePlainText));
    TSendAttachment named = File("x.pdf", "%PDF-1.4\r\n", aeBase64);
    // Name takes the place of the file's own name, so the name read back is this UTF-8 one and not
    // "x.pdf".
    named.Name = "Bericht M\xc3\xa4rz.pdf";
    named.ContentType = "application/pdf";
    named.Description = "Monatsbericht";
    m->AddAttachment(named);
    Run(*m);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_TRUE(m->Transfer_OK);

    // The envelope file lists the MAIL FROM address first, then every RCPT in To, cc, Bcc order.
    // Bcc is included here even though it must appear nowhere in the message.
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"),
              "alice@example.org\nbob@example.org\ncarol@example.org\ndave@example.org\nsecret@example.org\n");
    std::string raw = ReadFile(Dir() + "sink/1.eml");
    EXPECT_EQ(raw.find("secret@"), std::string::npos);
    // Neither the Bcc address nor the scratch path of an attachment may show up in the raw
    // message.
    EXPECT_EQ(raw.find(Dir()), std::string::npos);
    // No line on the wire is longer than the limit.
    std::size_t start = 0;
    // end - start is the length of each CRLF-ended line without its CRLF, so a line of exactly 998
    // bytes passes. Bytes after the last CRLF are not checked.
    for (std::size_t end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2)
        ASSERT_LE(end - start, 998u);

    QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["subject"]), m->Subject);
    EXPECT_EQ(Str(back["to_names"].toArray()[0]), "Doe, Bob");
    EXPECT_EQ(Str(back["to_addresses"].toArray()[1]), "carol@example.org");
    EXPECT_EQ(Str(back["cc_names"].toArray()[0]), "D\xc3\xa9sir\xc3\xa9 \"Dee\"");
    EXPECT_EQ(Str(back["from"]), "Alice Example <alice@example.org>");
    // The text's line ends are line breaks of the encoding, not CR LF bytes of the text.
    std::string body;
    // The expected body is each MailText line followed by "\n", the line end the reader gives
    // back.
    for (const std::string& l : m->MailText)
        body += l + "\n";
    std::string got = Str(back["body"]);
    EXPECT_EQ(got, body);
    QJsonArray parts = back["parts"].toArray();
    ASSERT_EQ(parts.size(), 6);
    // The parts are expected in the order AddAttachment received them. The index i pairs each part
    // with its original bytes and its expected filename.
    const std::string originals[] = {binary, text, qp, uu, longText, "%PDF-1.4\r\n"};
    const std::string names[] = {"random.bin", "notes.txt", "qp.dat", "pic.uue", "long.txt", "Bericht M\xc3\xa4rz.pdf"};
    for (int i = 0; i < 6; ++i) {
        QJsonObject p = parts[i].toObject();
        std::string expected = originals[i];
        // A plain-text part travels as lines: the reader gives them its own line ends.
        if (i == 1)
            expected = "plain text line\nsecond\tline\n\f\nend without break";
        EXPECT_EQ(ReadFile(Str(p["path"])), expected) << names[i];
        EXPECT_EQ(Str(p["filename"]), names[i]);
    }
    EXPECT_EQ(Str(parts[5].toObject()["content_type"]), "application/pdf");
    EXPECT_EQ(Str(parts[5].toObject()["description"]), "Monatsbericht");
    // Slots count from 1 (see OnlyTwoHundredFiftySixAttachmentsAreHeld), so slot 2 is notes.txt
    // and slot 1 is random.bin, each holding the encoding aeAuto resolved to.
    EXPECT_EQ(m->AttachmentSlot(2)->Encoding, aePlainText);
    EXPECT_EQ(m->AttachmentSlot(1)->Encoding, aeBase64);
}

TEST_F(SmtpPeer, ASevenBitMessageArrivesAsWritten)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    auto m = Client(sink.Port());
    m->ListTo = {"bob@example.org"};
    m->Subject = "plain";
    // The lone "." must be stuffed on the wire and unstuffed by the server, so the body reads back
    // unchanged.
    m->MailText = {"one", ".", "three"};
    Run(*m);
    ASSERT_TRUE(errors.empty()) << errors[0];
    QJsonObject back = ReadBack(Dir() + "sink/1.eml");
    EXPECT_EQ(Str(back["body"]), "one\n.\nthree\n");
    EXPECT_EQ(Str(back["to_addresses"].toArray()[0]), "bob@example.org");
}

TEST_F(SmtpPeer, QuitLeavesAsSoonAsTheMessageIsAcceptedAheadOfWhatTheOwnerDoesThen)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    auto m = Client(sink.Port());
    m->ListTo = {"bob@example.org"};
    m->MailText = {"one"};
    // What the owner does after the acceptance (filing the copy) runs in a
    // posted event; here it waits, blocking, for the server to have QUIT.
    QObject context;
    bool checked = false;
    bool quitArrived = false;
    // Only the acceptance matters. The queued lambda runs from the event loop only after the code
    // that raised this callback has returned to it.
    m->OnMailInfo = [&](SendMail*, SendMailInfo i, const std::string&) {
        if (i != smiMessageAccepted)
            return;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                checked = true;
                // This loop blocks the event loop for up to 5 s, polling every 20 ms. If QUIT were
                // only written by a later event, it could not be written while this runs, and
                // quitArrived would stay false.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!quitArrived && std::chrono::steady_clock::now() < until) {
                    quitArrived = ReadFile(Dir() + "sink/dialogue.txt").find("QUIT\n") != std::string::npos;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            },
            Qt::QueuedConnection);
    };
    Run(*m);
    // Waits until the posted lambda has actually run, so quitArrived holds its final value.
    ASSERT_TRUE(RunEventsUntil([&] { return checked; }, 10000));
    EXPECT_TRUE(quitArrived) << ReadFile(Dir() + "sink/dialogue.txt");
    EXPECT_TRUE(errors.empty()) << errors[0];
}

// Common opening for many scripts: greeting, then replies to HELO, MAIL FROM and RCPT TO, each
// "expect" waiting for the client's next command. It has no outer brackets, so each case adds "["
// in front and its own steps and "]" after it.
const char* kToData =
    R"(["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"])";

// One scripted server run. name becomes the test's name suffix, and error is compared with the
// first entry in errors.
struct HostileCase {
    const char* name;
    std::string script;
    std::string error; // empty: the send succeeds
};

class HostileSmtp : public SmtpPeer, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSmtp, EndsAsItShouldWithOneDone)
{
    ScriptedServer s(GetParam().script);
    ASSERT_TRUE(s.Started());
    auto m = Client(s.Port());
    // Short allowances; the final "." may take longer than the connect one.
    m->TimeoutConnect = 1;
    for (auto* a : {&m->ReplyAllowances.Greeting, &m->ReplyAllowances.Mail, &m->ReplyAllowances.Rcpt,
                    &m->ReplyAllowances.Data, &m->ReplyAllowances.DataBlock})
        *a = std::chrono::milliseconds(800);
    m->ReplyAllowances.DataEnd = std::chrono::milliseconds(3000);
    m->ListTo = {"bob@example.org"};
    m->MailText = {"hello"};
    Run(*m);
    if (GetParam().error.empty()) {
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_TRUE(m->Transfer_OK);
    } else {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], GetParam().error);
        EXPECT_FALSE(m->Transfer_OK);
    }
    // Keeps handling events for 300 after the first OnDone, so a late second OnDone would show up
    // in the count below.
    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(done, 1);
}

// Multi-line and split replies, and replies with empty lines in front, must still lead to success.
// So must a 221 with no close, or no QUIT reply at all, because the message was already accepted.
// A multi-line refusal shows up in the error with CR between its lines. The name lambda turns each
// case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Smtp, HostileSmtp,
    ::testing::Values(
        HostileCase{
            "multi_line_greeting",
            R"([["send", "220-one\r\n220-two\r\n"], ["sleep", 0.2], ["send", "220 three\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"], ["expect_data"], ["send", "250 ok\r\n"], ["expect"], ["send", "221 bye\r\n"], ["close"]])",
            ""},
        HostileCase{
            "reply_split_across_packets",
            std::string("[") + kToData +
                R"(, ["send", "35"], ["sleep", 0.2], ["send", "4 go\r"], ["sleep", 0.2], ["send", "\n"], ["expect_data"], ["send", "250 ok\r\n"], ["expect"], ["send", "221 bye\r\n"], ["close"]])",
            ""},
        HostileCase{"garbage_reply", R"([["send", "SSH-2.0-OpenSSH\r\n"], ["sleep", 5]])",
                    "13 Unexpected response: SSH-2.0-OpenSSH"},
        HostileCase{
            "rejected_after_data",
            std::string("[") + kToData +
                R"(, ["send", "354 go\r\n"], ["expect_data"], ["send", "554-5.7.1 refused\r\n554 5.7.1 spam\r\n"], ["sleep", 5]])",
            "13 Unexpected response: 554-5.7.1 refused\r554 5.7.1 spam"},
        HostileCase{"try_later_after_data",
                    std::string("[") + kToData +
                        R"(, ["send", "354 go\r\n"], ["expect_data"], ["send", "451 try later\r\n"], ["sleep", 5]])",
                    "13 Unexpected response: 451 try later"},
        HostileCase{"reset_during_data",
                    std::string("[") + kToData + R"(, ["send", "354 go\r\n"], ["expect"], ["reset"]])",
                    "7 Connection reset by remote side"},
        HostileCase{
            "quit_answered_never_closed",
            std::string("[") + kToData +
                R"(, ["send", "354 go\r\n"], ["expect_data"], ["send", "250 ok\r\n"], ["expect"], ["send", "221 bye\r\n"], ["sleep", 20]])",
            ""},
        HostileCase{"silence_after_greeting", R"([["send", "220 hi\r\n"], ["sleep", 20]])", "8 Connection timed out"},
        HostileCase{
            "slow_acceptance_of_the_final_dot",
            std::string("[") + kToData +
                R"(, ["send", "354 go\r\n"], ["expect_data"], ["sleep", 1.6], ["send", "250 ok\r\n"], ["expect"], ["send", "221 bye\r\n"], ["close"]])",
            ""},
        HostileCase{
            "empty_lines_before_replies",
            R"([["send", "\r\n220 hi\r\n"], ["expect"], ["send", "\r\n250 hello\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "250 ok\r\n"], ["expect"], ["send", "\r\n354 go\r\n"], ["expect_data"], ["send", "250 ok\r\n\r\n"], ["expect"], ["send", "221 bye\r\n"], ["close"]])",
            ""},
        HostileCase{
            "quit_never_answered",
            std::string("[") + kToData +
                R"(, ["send", "354 go\r\n"], ["expect_data"], ["send", "250 ok\r\n"], ["expect"], ["sleep", 20]])",
            ""},
        HostileCase{"close_before_acceptance",
                    std::string("[") + kToData + R"(, ["send", "354 go\r\n"], ["expect_data"], ["close"]])",
                    "17 Prematurely Disconnected"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
