// The sending runs without widgets, against the aiosmtpd sink and a scripted
// server: the order of their steps as their host sees them; for the queue
// what is moved and what stays queued, and how a refusal and Stop end it;
// for Send now the copy kept and what follows a refusal or a closed window.
#include "LocalPeers.h"
#include "SendingStore.h"
#include "support/FileSizeLimit.h"
#include "client/core/OutgoingLayout.h"
#include "client/core/SendNowRun.h"
#include "client/core/SendQueueRun.h"
#include "client/core/SendingStatus.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using Strings = std::vector<std::string>;
// Passed to both BuildMessageText and StoreCopy, so every copy a test stores carries the same
// fixed date line and the stored copies do not change from one run to the next.
const char* const kDate = "Wed, 16 Dec 2026 01:02:03";

// Answers as the window that runs a send would, and writes down what it was asked.
template <class Host>
class Recording : public Host {
public:
    // The ordered log the tests compare against whole lists. Each override appends one fixed word
    // or a prefixed text, so the order of entries is the order in which the run called its host.
    Strings Events;
    // Returned by Ending(). Tests set it to true to play a program end, either from the start or
    // just before calling Stop.
    bool ProgramEnding = false;
    // The dial ends in a later event instead of at once.
    bool DialLater = false;
    // Called with each status text. The Stop test uses it to act at the moment a "Connected to"
    // status appears.
    std::function<void(const std::string&)> OnStatus;
    // Runs inside MessageEnded, after "sent" or "not sent" is logged and before the run goes on.
    // It lets a test change the surroundings exactly when one send has ended.
    std::function<void()> OnMessageEnded;

    // With DialLater false, `then` is called at once, so "dial" is the only event before the run
    // goes on. Otherwise the continuation is posted and "dialled" lands as a separate event after
    // Dial has returned.
    void Dial(std::function<void()> then) override
    {
        Events.push_back("dial");
        if (!DialLater)
            return then();
        // The queued call runs only when the event loop next runs. It captures `this`, so the host
        // must outlive that loop turn, and RunToEnd keeps it alive while it pumps events.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, then] {
                Events.push_back("dialled");
                then();
            },
            Qt::QueuedConnection);
    }
    void MessageStarting() override { Events.push_back("message"); }
    void ShowStatus(const std::string& text) override
    {
        if (OnStatus)
            OnStatus(text);
    }
    // Progress values are dropped, because only the order of the other calls is checked.
    void ShowProgress(int) override {}
    void ShowBox(const SendingBox& box) override
    {
        // Logs the caption, ": " and then the text, or the text alone when the caption is empty.
        // For example, the caption "Unexpected Response Error" with text T gives "box Unexpected
        // Response Error: T".
        Events.push_back("box " + (box.Caption.empty() ? box.Text : box.Caption + ": " + box.Text));
    }
    // Logs the result, runs the optional hook, then continues synchronously. Anything the hook
    // changes is therefore in place before the run's next step.
    void MessageEnded(bool sent, std::function<void()> then) override
    {
        Events.push_back(sent ? "sent" : "not sent");
        if (OnMessageEnded)
            OnMessageEnded();
        then();
    }
    void CheckMail(std::function<void()> then) override
    {
        Events.push_back("check");
        then();
    }
    void HangUp() override { Events.push_back("hang up"); }
    bool Ending() const override { return ProgramEnding; }
    // Logs the question prefixed with "ask " and answers at once with UnansweredAnswer, so no user
    // step is ever needed.
    void AskUnanswered(const std::string& text, std::function<void(SendingRunHost::Unanswered)> answer) override
    {
        Events.push_back("ask " + text);
        answer(UnansweredAnswer);
    }
    // Keep unless a case sets another answer.
    SendingRunHost::Unanswered UnansweredAnswer = SendingRunHost::Unanswered::Keep;
};

using RecordingHost = Recording<SendingRunHost>;

// A compose window holding one message.
class ComposeHost : public Recording<SendNowHost> {
public:
    // Handed out by copy on every TakeMessage. Tests fill its To, Subject, Lines and Signature
    // before the run starts.
    SendNowMessage Message;
    // Read through WindowOpen(). Dial or MessageEnded clear it according to ClosedAfter.
    bool Open = true;
    // Where the window is closed: after "dial" or after "sent".
    std::string ClosedAfter;

    bool WindowOpen() const override { return Open; }
    SendNowMessage TakeMessage() override
    {
        Events.push_back("take");
        return Message;
    }
    void MarkKept() override { Events.push_back("marked"); }
    void CloseWindow() override { Events.push_back("close"); }
    // Replaces the base Dial entirely, so DialLater has no effect here. When ClosedAfter is
    // "dial", the window reads as closed before the run continues.
    void Dial(std::function<void()> then) override
    {
        Events.push_back("dial");
        // The `Open &&` part keeps a window that was already closed closed.
        Open = Open && ClosedAfter != "dial";
        then();
    }
    // Closes the window before delegating, so the run already sees it closed when it continues
    // after "sent".
    void MessageEnded(bool sent, std::function<void()> then) override
    {
        Open = Open && ClosedAfter != "sent";
        Recording::MessageEnded(sent, then);
    }
};

// Fixture that gives each run its own settings and reuses the store's mailboxes and attachment
// folder. Cases that share it empty the mailboxes they fill.
class SendingRuns : public SendingStore {
protected:
    // The global settings get an address no test listens on, so a run that read them instead of
    // its own settings could not reach the sink. The fixture's copy is seeded for the user, then
    // pointed at the local host.
    void SetUp() override
    {
        SendingStore::SetUp();
        // The run reads only the settings it is given.
        ::Settings = TSettingsVariables{};
        ::Settings.SMTP.Server = "192.0.2.1";
        ::Settings.SMTP.Port = 1;
        ::Settings.AdvOptions.CheckWhenSending = true;
        // Seeds `settings`, not the global settings, with the user's values.
        SeedUser(settings);
        settings.SMTP.Server = "127.0.0.1";
    }

    void Queue(const std::string& subject, const std::string& to) { Queue(subject, Strings{to}); }
    // Builds a message with the fixed sender, the given recipients in "address|Name" form and one
    // line "text of <subject>", then stores it in the pending mailbox. Messages queue in call
    // order.
    void Queue(const std::string& subject, const Strings& to)
    {
        ComposedMessage m;
        m.From = "ann@pop.example.org";
        m.To = to;
        m.Subject = subject;
        m.Lines = {"text of " + subject};
        OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kPendingMailbox,
                                  OutgoingLayout::BuildMessageText(m, settings, kDate), m, m.From, settings, kDate);
    }

    // Runs the queue to its end.
    template <class TheRun, class Host>
    RunOutcome RunToEnd(Host& host, const std::function<void(TheRun&)>& started = {})
    {
        // Built on the fixture's box, attachments and settings, so what it moves is visible to the
        // checks afterwards.
        TheRun run(host, box, attachments, settings);
        std::optional<RunOutcome> outcome;
        int ends = 0;
        // Keeps the last outcome and counts how many times the run reported its end.
        run.OnFinished = [&](const RunOutcome& o) {
            outcome = o;
            ++ends;
        };
        // Each message goes out once: one more is a queue that sends it again
        // and again, which would otherwise show only at the time-out.
        const auto queued = std::max<std::ptrdiff_t>(box.MailBoxMessageCount(OutgoingLayout::kPendingMailbox), 1);
        // True once more "message" events appear than there were queued messages. With 2 queued, a
        // third "message" means a repeat. The floor of 1 lets a send-now run, whose pending
        // mailbox is empty, send its one message.
        const auto sentAgain = [&] { return std::count(host.Events.begin(), host.Events.end(), "message") > queued; };
        run.Start();
        // The hook runs right after Start, so a test can attach timers or status hooks once the
        // run exists.
        if (started)
            started(run);
        // Stops waiting as soon as the run has ended or a repeat is seen, so a looping queue fails
        // quickly instead of at the limit.
        EXPECT_TRUE(RunEventsUntil([&] { return outcome.has_value() || sentAgain(); }, 20000))
            << "the queue did not end";
        EXPECT_FALSE(sentAgain()) << "a message went out again";
        // Nothing more comes once it has ended.
        QCoreApplication::processEvents();
        // A run that ended must have reported it exactly once, and one that never ended reported
        // it zero times.
        EXPECT_EQ(ends, outcome ? 1 : 0);
        // Gives the caller an outcome even when the run never finished.
        return outcome.value_or(RunOutcome::Failed("did not end"));
    }

    // "unanswered" first in the queue, marked as a send the program's end cut off before the server's reply.
    void QueueUnanswered()
    {
        // Queued into an empty pending mailbox, it becomes message 1. Mailbox and message are
        // selected first because SetMessageFlag acts on the current message.
        Queue("unanswered", "bob@example.org|Bob");
        box.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
        box.SetMsg_Number(1);
        box.SetMessageFlag(SendQueue::kUnansweredFlag);
    }

    // The index flags of mailbox, in order.
    std::string Flags(std::int32_t mailbox)
    {
        // Concatenates each message's index flag in mailbox order. An empty mailbox gives "", and
        // the result is compared with the flag strings in the cases.
        std::string out;
        box.SetCurrentMailBoxNumber(mailbox);
        for (std::int32_t n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
            box.SetMsg_Number(n);
            out += box.Msg_Flag;
        }
        return out;
    }

    // The settings each run receives. Cases change the port to their own server and switch
    // CheckWhenSending.
    TSettingsVariables settings;
};

// The SMTP dialogue up to the point where a program end comes; touch is
// created there, and the server then does what follows.
std::string HeldScript(const std::string& touch, const std::string& upToRcpt, const std::string& after)
{
    // The server greets, answers the next two commands and reads a third. With "rcpt", the hold
    // falls while that third command waits for its answer. With "data", it also accepts two more
    // commands and reads the message body up to the final dot.
    std::string script = R"([["send", "220 hi\r\n"], ["expect"], ["send", "250 hello\r\n"], ["expect"],
        ["send", "250 ok\r\n"], ["expect"])";
    if (upToRcpt == "data")
        script += R"(, ["send", "250 ok\r\n"], ["expect"], ["send", "354 go\r\n"], ["expect_data"])";
    // The touch step creates the file that marks the hold point. `after` is spliced in before the
    // closing bracket, so it must start with ", ", for example `, ["sleep", 25]`.
    return script + R"(, ["touch", ")" + touch + "\"]" + after + "]";
}

// A program end at chosen points of a send, against a server that holds its
// replies there: nothing is lost, and nothing that went out stays to be sent
// again unasked.
const struct EndPoint {
    // Names the case in failure messages; the run kind is appended to it.
    const char* name;
    const char* upTo; // "rcpt": before RCPT's answer; "data": after the final "."
    const char* after;
    // Where the message is afterwards: the pending mailbox's flags, and whether the sent one has it.
    const char* pendingFlags;
    // Whether the subject "held" is expected in the sent mailbox afterwards.
    bool inSent;
} kEndPoints[] = {
    {"before the answer to RCPT", "rcpt", R"(, ["sleep", 25])", "U", false},
    {"after the final dot, accepted a second later", "data",
     R"(, ["sleep", 1], ["send", "250 accepted\r\n"], ["expect"], ["sleep", 25])", "", true},
    {"after the final dot, refused a second later", "data", R"(, ["sleep", 1], ["send", "554 no\r\n"], ["sleep", 25])",
     "U", false},
    {"after the final dot, never answered", "data", R"(, ["sleep", 25])", "W", false},
    {"after the final dot, the connection closed unanswered", "data", R"(, ["sleep", 1], ["close"])", "W", false},
};

// Each end point runs twice, once through the queue and once through send now, against a fresh
// scripted server.
TEST_F(SendingRuns, AProgramEndDuringASendKeepsTheMessageWhereTheServersAnswerPutsIt)
{
    // With the check off, a run's end adds no check step.
    settings.AdvOptions.CheckWhenSending = false;
    int row = 0;
    for (const EndPoint& c : kEndPoints)
        for (const bool queued : {true, false}) {
            const std::string name = std::string(c.name) + (queued ? ", queued" : ", send now");
            // The touch file name is unique per row, so a file left by an earlier case cannot set
            // off the next one early.
            const std::string touch = Dir() + "held-" + std::to_string(++row);
            ScriptedServer server(HeldScript(touch, c.upTo, c.after));
            ASSERT_TRUE(server.Started()) << name;
            settings.SMTP.Port = server.Port();
            // As the signal: the end is asked, then the sending dialog is closed as Stop.
            QTimer signal;
            // Polls every 10 ms for the touch file. Once the file exists, polling stops, the
            // program end is flagged and Stop is called, in that order, so the run sees the end
            // when Stop arrives.
            const auto endWhenHeld = [&](auto& host, SendingRun& run) {
                QObject::connect(&signal, &QTimer::timeout, [&] {
                    if (!Exists(touch))
                        return;
                    signal.stop();
                    host.ProgramEnding = true;
                    run.Stop();
                });
                signal.start(10);
            };
            if (queued) {
                Queue("held", "bob@example.org|Bob");
                RecordingHost host;
                RunToEnd<SendQueueRun>(host, [&](SendQueueRun& run) { endWhenHeld(host, run); });
                // The held message went out exactly once, whichever way the server answered.
                EXPECT_EQ(std::count(host.Events.begin(), host.Events.end(), "message"), 1) << name;
            } else {
                ComposeHost host;
                host.Message.Message.To = {"bob@example.org|Bob"};
                host.Message.Message.Subject = "held";
                host.Message.Message.Lines = {"the text"};
                RunToEnd<SendNowRun>(host, [&](SendNowRun& run) { endWhenHeld(host, run); });
                // Send now keeps the window's text once, whether or not the server accepted the
                // message.
                EXPECT_EQ(std::count(host.Events.begin(), host.Events.end(), "marked"), 1)
                    << name << ": the window's text is kept either way";
            }
            // Shows the server reached its hold point, so the end really fell at the intended step
            // of the dialogue.
            EXPECT_TRUE(Exists(touch)) << name;
            EXPECT_EQ(Flags(OutgoingLayout::kPendingMailbox), c.pendingFlags) << name;
            EXPECT_EQ(Subjects(OutgoingLayout::kSentMailbox), c.inSent ? Strings{"held"} : Strings{}) << name;
            // Both mailboxes are emptied so the next case starts from nothing.
            box.EmptyMailBox(OutgoingLayout::kPendingMailbox);
            box.EmptyMailBox(OutgoingLayout::kSentMailbox);
        }
}

TEST_F(SendingRuns, AQueuedMessageLeftUnansweredIsSentAgainOnlyWhenTheUserSaysSo)
{
    // `delivered` says whether the sink received the unanswered message again; `pending` and
    // `sent` give the subjects each mailbox holds afterwards.
    const struct {
        const char* name;
        SendingRunHost::Unanswered answer;
        bool delivered;
        Strings pending, sent;
    } cases[] = {
        {"send it again", SendingRunHost::Unanswered::SendAgain, true, {"next"}, {"unanswered"}},
        {"it went out: moved", SendingRunHost::Unanswered::MoveToSent, false, {"next"}, {"unanswered"}},
        {"keep it and stop", SendingRunHost::Unanswered::Keep, false, {"unanswered", "next"}, {}},
    };
    settings.AdvOptions.CheckWhenSending = false;
    int row = 0;
    for (const auto& c : cases) {
        // A fresh directory per case, so the sink's file numbering starts at 1 each time.
        const std::string sinkDir = Dir() + "sink-" + std::to_string(++row);
        SmtpSink sink(sinkDir);
        ASSERT_TRUE(sink.Started()) << c.name;
        settings.SMTP.Port = sink.Port();
        QueueUnanswered();
        Queue("next", "refused@refused.example|Refused"); // ends the queue after the first

        RecordingHost host;
        host.UnansweredAnswer = c.answer;
        RunToEnd<SendQueueRun>(host);
        ASSERT_FALSE(host.Events.empty()) << c.name;
        // Entry 0 is "dial", so the question comes right after dialling and before any message
        // starts. An rfind at position 0 that returns 0 is a prefix test.
        EXPECT_EQ(host.Events[1].rfind("ask The program was ended while the message \"unanswered\" was being sent", 0),
                  0u)
            << c.name << ": " << host.Events[1];
        // Only SendAgain transmits the message. MoveToSent files it as sent without a new send.
        EXPECT_EQ(Exists(sinkDir + "/1.env"), c.delivered) << c.name;
        EXPECT_EQ(Subjects(OutgoingLayout::kPendingMailbox), c.pending) << c.name;
        EXPECT_EQ(Subjects(OutgoingLayout::kSentMailbox), c.sent) << c.name;
        box.EmptyMailBox(OutgoingLayout::kPendingMailbox);
        box.EmptyMailBox(OutgoingLayout::kSentMailbox);
    }

    // A program end asks nothing and keeps it.
    QueueUnanswered();
    // Second part: with the program ending, the run dials and stops without asking anything.
    RecordingHost host;
    host.ProgramEnding = true;
    RunToEnd<SendQueueRun>(host);
    EXPECT_EQ(host.Events, Strings{"dial"});
    // The pending index keeps the flag string "W" for the unanswered message.
    EXPECT_EQ(Flags(OutgoingLayout::kPendingMailbox), "W");
}

TEST_F(SendingRuns, ARefusedMessageStopsTheQueueAfterTheSentOnesWereMovedAndStaysFirst)
{
    // The check is on here, yet no "check" appears after the failure.
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    settings.SMTP.Port = sink.Port();
    settings.AdvOptions.CheckWhenSending = true;
    Queue("first", "bob@example.org|Bob");
    Queue("second", "carol@example.org|Carol");
    Queue("refused", "nobody@refused.example|Nobody");
    Queue("fourth", "dave@example.org|Dave");

    RecordingHost host;
    const RunOutcome outcome = RunToEnd<SendQueueRun>(host);
    EXPECT_FALSE(outcome.Completed);
    EXPECT_EQ(outcome.Reason, SendQueueRun::kQueueFailed);
    // Nine events: dial, three message starts, two "sent", the refusal box, "not sent" and the
    // closing box.
    ASSERT_EQ(host.Events.size(), 9u) << ::testing::PrintToString(host.Events);
    EXPECT_EQ(Strings(host.Events.begin(), host.Events.begin() + 6),
              (Strings{"dial", "message", "sent", "message", "sent", "message"}));
    const std::string& refusal = host.Events[6];
    // Prefix test: the refusal is shown under the Unexpected Response Error caption.
    EXPECT_EQ(refusal.rfind("box Unexpected Response Error: ", 0), 0u) << refusal;
    // A refusal is no sign of a wrong port: the box says the server refused, and why.
    EXPECT_NE(refusal.find(std::string(SendingStatus::kRefusedText) + "\r\r550 5.1.1 <nobody@refused.example>"),
              std::string::npos)
        << "the server's reason follows: " << refusal;
    // The text must not steer the user toward the port setting.
    EXPECT_EQ(refusal.find("SMTP port"), std::string::npos) << refusal;
    EXPECT_EQ(Strings(host.Events.begin() + 7, host.Events.end()),
              (Strings{"not sent", std::string("box ") + SendQueueRun::kQueueFailed}))
        << "neither the check nor the hang-up follow a failed queue";

    // The two accepted messages were moved before the refusal. The refused one and all after it
    // stay in order at the head of the queue.
    EXPECT_EQ(Subjects(OutgoingLayout::kSentMailbox), (Strings{"first", "second"}));
    EXPECT_EQ(Subjects(OutgoingLayout::kPendingMailbox), (Strings{"refused", "fourth"}));
    // An envelope file holds the sender and then each accepted recipient, one per line, without
    // the "|Name" part.
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@pop.example.org\nbob@example.org\n");
    EXPECT_EQ(ReadFile(Dir() + "sink/2.env"), "ann@pop.example.org\ncarol@example.org\n");
    // No third delivery: the refused message was not accepted, and "fourth" was never tried.
    EXPECT_FALSE(Exists(Dir() + "sink/3.env"));
}

TEST_F(SendingRuns, AReceivedMessageMovedIntoTheQueueGoesOutInTheCharsetItsTextIsLabelledWith)
{
    // The stored text is decoded; its header names the charset of its bytes.
    const struct {
        const char* name;
        Strings header;
        std::string text;
        std::string body; // as Python's email package reads what was sent: its line ends are no text
    } cases[] = {
        {"koi8_r_from_base64",
         {"Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: base64"},
         "\xf0\xd2\xc9\xd7\xc5\xd4",
         "Привет\n"},
        {"latin1_from_quoted_printable",
         {"Content-Type: text/plain; charset=iso-8859-1", "Content-Transfer-Encoding: quoted-printable"},
         "caf\xe9",
         "café\n"},
        {"first_part_of_a_multipart_stored_by_an_older_reader",
         {"Content-Type: multipart/mixed; boundary=b", "X-Zelvik-Text-Type: text/plain; charset=\"euc-kr\""},
         "\xc7\xd1",
         "한\n"},
        {"first_part_of_a_multipart_kept_as_utf8", {"Content-Type: multipart/mixed; boundary=b"}, "한", "한\n"},
        {"own_utf8_text", {}, "caf\xc3\xa9", "café\n"},
    };
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    settings.SMTP.Port = sink.Port();
    settings.AdvOptions.CheckWhenSending = false;
    // Each case is stored as received text: headers, a blank line, then the raw body bytes. The
    // text is handed to StoreCopy directly instead of going through BuildMessageText.
    for (const auto& c : cases) {
        ComposedMessage m;
        m.To = {"bob@example.org|Bob"};
        m.Subject = c.name;
        Strings text = {"From: Ivan <ivan@example.net>", "To: Bob <bob@example.org>", "Subject: " + m.Subject};
        text.insert(text.end(), c.header.begin(), c.header.end());
        text.insert(text.end(), {"", c.text});
        OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kPendingMailbox, text, m, "Ivan <ivan@example.net>",
                                  settings, kDate);
    }

    RecordingHost host;
    const RunOutcome outcome = RunToEnd<SendQueueRun>(host);
    // Every case must have gone out before its file is read back.
    ASSERT_TRUE(outcome.Completed) << outcome.Reason;
    int sent = 0;
    for (const auto& c : cases) {
        std::string json;
        // The nth .eml is the nth case, because the queue sends in stored order and the sink
        // numbers its files from 1.
        ASSERT_EQ(RunPython({QString(ZVK_TOOLS_DIR) + "/read_mail.py",
                             QString::fromStdString(Dir() + "sink/" + std::to_string(++sent) + ".eml"),
                             QString::fromStdString(Dir() + "back")},
                            &json),
                  0);
        const QJsonObject back = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        // The body the script reads back must equal the text in its labelled charset, whatever
        // encoding was stored.
        EXPECT_EQ(back["body"].toString().toStdString(), c.body) << c.name;
    }
}

TEST_F(SendingRuns, AQueueSentToItsEndIsFollowedByTheCheckWhenAskedAndTheHangUp)
{
    const struct {
        const char* name;
        Strings subjects;
        bool checkWhenSending, dialLater;
        Strings events;
    } cases[] = {
        {"two messages, then the check",
         {"a", "b"},
         true,
         false,
         {"dial", "message", "sent", "message", "sent", "check", "hang up"}},
        {"without the check", {"a"}, false, false, {"dial", "message", "sent", "hang up"}},
        {"a dial that ends later", {"a"}, false, true, {"dial", "dialled", "message", "sent", "hang up"}},
        {"an empty queue", {}, true, false, {"dial", "box There are no pending messages to send", "check", "hang up"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string sinkDir = Dir() + "sink-" + std::to_string(++row);
        SmtpSink sink(sinkDir);
        ASSERT_TRUE(sink.Started()) << c.name;
        settings.SMTP.Port = sink.Port();
        settings.AdvOptions.CheckWhenSending = c.checkWhenSending;
        for (const std::string& s : c.subjects)
            Queue(s, "bob@example.org|Bob");

        RecordingHost host;
        host.DialLater = c.dialLater;
        const RunOutcome outcome = RunToEnd<SendQueueRun>(host);
        EXPECT_TRUE(outcome.Completed) << c.name << ": " << outcome.Reason;
        EXPECT_EQ(host.Events, c.events) << c.name;
        EXPECT_TRUE(Subjects(OutgoingLayout::kPendingMailbox).empty()) << c.name;
        EXPECT_EQ(Subjects(OutgoingLayout::kSentMailbox), c.subjects) << c.name;
        // The last message's envelope file exists only when something was queued. The next number
        // must never exist, which shows no message went out twice.
        EXPECT_EQ(Exists(sinkDir + "/" + std::to_string(c.subjects.size()) + ".env"), !c.subjects.empty()) << c.name;
        EXPECT_FALSE(Exists(sinkDir + "/" + std::to_string(c.subjects.size() + 1) + ".env")) << c.name;
        // Only the sent mailbox needs emptying, since the queue was expected to end empty.
        box.EmptyMailBox(OutgoingLayout::kSentMailbox);
    }
}

TEST_F(SendingRuns, RecipientsTheServerRefusedAreNamedWithItsReplyForEachMessageThatWentOut)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    settings.SMTP.Port = sink.Port();
    settings.AdvOptions.CheckWhenSending = false;
    // Two of the three recipients are refused, and the third has no "|Name" part.
    const Strings to = {"bob@example.org|Bob", "nobody@refused.example|Nobody", "nemo@refused.example"};
    // Paragraphs are separated by "\r\r". Each refused address is followed by "\r" and the
    // server's reply to it.
    const std::string refused =
        "box The message \"partly\" was sent, but the mail server refused these recipients:"
        "\r\rnobody@refused.example\r550 5.1.1 <nobody@refused.example>: no such mailbox here"
        "\r\rnemo@refused.example\r550 5.1.1 <nemo@refused.example>: no such mailbox here";
    Queue("partly", to);
    Queue("whole", "carol@example.org|Carol");
    RecordingHost queue;
    EXPECT_TRUE(RunToEnd<SendQueueRun>(queue).Completed);
    // The box comes between "message" and "sent": a message with at least one accepted recipient
    // still counts as sent and is moved.
    EXPECT_EQ(queue.Events, (Strings{"dial", "message", refused, "sent", "message", "sent", "hang up"}));
    EXPECT_EQ(Subjects(OutgoingLayout::kSentMailbox), (Strings{"partly", "whole"}));
    EXPECT_EQ(ReadFile(Dir() + "sink/1.env"), "ann@pop.example.org\nbob@example.org\n");

    // Send now uses the same sink, so its delivery is file 3, after the queue's two.
    ComposeHost now;
    now.Message.Message.To = to;
    now.Message.Message.Subject = "partly";
    now.Message.Message.Lines = {"the text"};
    EXPECT_TRUE(RunToEnd<SendNowRun>(now).Completed);
    // No "check" appears because the fixture turned the check off for this test.
    EXPECT_EQ(now.Events, (Strings{"dial", "take", "message", refused, "sent", "marked", "hang up", "close"}));
    EXPECT_EQ(ReadFile(Dir() + "sink/3.env"), "ann@pop.example.org\nbob@example.org\n");
}

TEST_F(SendingRuns, AMessageSentWhoseMoveFailsIsKeptWhereTheBoxSaysAndIsNeverSentAgain)
{
    // Mailbox names exactly as they appear inside the expected box texts.
    const std::string sentBox = "the mailbox 'Messages Sent'", pendingBox = "the mailbox 'Pending Messages'";
    const std::string keptInPending = " It is kept in " + pendingBox +
                                      ", marked as sent: it is not sent again, and the next Send Queued moves it to " +
                                      sentBox + ".";
    const struct {
        const char* name;
        // Bytes of a message already in the sent mailbox; the limit on file sizes while the first run goes.
        std::size_t sentBefore;
        // Passed to FileSizeLimit, which applies while `full` holds a value.
        rlim_t limit;
        // The limit is lifted once the send has ended: the box must come from
        // the move that failed at the acceptance, not from a later try.
        bool liftedAtTheEnd;
        Strings queued;
        std::string where;
    } cases[] = {
        {"the sent mailbox takes no more", 6000, 4096, false, {"first", "second"}, keptInPending},
        {"the sent mailbox takes no more until the send has ended",
         6000,
         4096,
         true,
         {"first", "second"},
         keptInPending},
        // Four records make the pending index too large to be written again.
        {"the pending mailbox cannot be written again",
         0,
         1000,
         false,
         {"first", "second", "third", "fourth"},
         " Its copy is in " + sentBox + "; it also stays in " + pendingBox +
             ", marked as sent, until the next start or the next Send Queued removes it from there. It is not sent "
             "again."},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string sinkDir = Dir() + "sink-" + std::to_string(++row);
        SmtpSink sink(sinkDir);
        ASSERT_TRUE(sink.Started()) << c.name;
        settings.SMTP.Port = sink.Port();
        settings.AdvOptions.CheckWhenSending = false;
        Strings sentSubjects;
        // An "earlier" copy of 6000 bytes already lies beyond the 4096 limit, so no further write
        // to the sent mailbox succeeds while the limit holds.
        if (c.sentBefore) {
            ComposedMessage m;
            m.Subject = "earlier";
            OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kSentMailbox,
                                      {"From: x", "", std::string(c.sentBefore, 'x')}, m, "a@x", settings, kDate);
            sentSubjects.push_back("earlier");
        }
        for (const std::string& q : c.queued)
            Queue(q, "bob@example.org|Bob");

        RecordingHost failing;
        // Built in place so it can be reset at any time. In the lifted case, the hook resets it
        // inside MessageEnded, so a later retry would succeed and the box must come from the move
        // that failed.
        std::optional<FileSizeLimit> full(std::in_place, c.limit);
        if (c.liftedAtTheEnd)
            failing.OnMessageEnded = [&full] { full.reset(); };
        const RunOutcome outcome = RunToEnd<SendQueueRun>(failing);
        // Lifted before the next run, which must write freely.
        full.reset();
        EXPECT_FALSE(outcome.Completed) << c.name;
        // Four events: dial, message, sent and the box. The run stops after the first message.
        ASSERT_EQ(failing.Events.size(), 4u) << c.name << ": " << ::testing::PrintToString(failing.Events);
        EXPECT_EQ(Strings(failing.Events.begin(), failing.Events.begin() + 3), (Strings{"dial", "message", "sent"}))
            << c.name;
        const std::string start = "box The message was sent, but it could not be moved to " + sentBox + "." + c.where;
        // The reason follows after "\r\r". Only the fixed start and that separator are compared.
        EXPECT_EQ(failing.Events[3].substr(0, start.size() + 2), start + "\r\r") << c.name;
        EXPECT_EQ(Subjects(OutgoingLayout::kPendingMailbox), c.queued) << c.name << ": it stays where it is safe";
        // The message is still first in pending and carries the sent flag, which keeps it from
        // being sent again.
        EXPECT_EQ(box.MessageValuesOf(OutgoingLayout::kPendingMailbox, 1).Flag, SendQueue::kSentFlag) << c.name;

        // The next run moves it without sending it, then sends the rest.
        RecordingHost next;
        EXPECT_TRUE(RunToEnd<SendQueueRun>(next).Completed) << c.name;
        // The first message is moved without a "message" event. For 4 queued messages this gives
        // dial, three message/sent pairs and hang up: 8 events.
        Strings events = {"dial"};
        for (std::size_t i = 1; i < c.queued.size(); ++i)
            events.insert(events.end(), {"message", "sent"});
        events.push_back("hang up");
        EXPECT_EQ(next.Events, events) << c.name;
        EXPECT_TRUE(Subjects(OutgoingLayout::kPendingMailbox).empty()) << c.name;
        sentSubjects.insert(sentSubjects.end(), c.queued.begin(), c.queued.end());
        EXPECT_EQ(Subjects(OutgoingLayout::kSentMailbox), sentSubjects) << c.name;
        // Across both runs, exactly queued.size() deliveries were made.
        EXPECT_TRUE(Exists(sinkDir + "/" + std::to_string(c.queued.size()) + ".env")) << c.name;
        EXPECT_FALSE(Exists(sinkDir + "/" + std::to_string(c.queued.size() + 1) + ".env"))
            << c.name << ": each went out once";
        box.EmptyMailBox(OutgoingLayout::kSentMailbox);
    }
}

TEST_F(SendingRuns, AMoveThatFailsWithTheMessageInTheSentMailboxAloneIsSaid)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    settings.SMTP.Port = sink.Port();
    settings.AdvOptions.CheckWhenSending = false;
    const Strings queued{"first", "second", "third", "fourth"};
    for (const std::string& q : queued)
        Queue(q, "bob@example.org|Bob");
    // The user's move of the first to the sent mailbox stopped half-way on a full disk: its copy is
    // there, and the record of the move waits in the queue's mailbox for the next move out of it.
    {
        // The limit holds only inside this block. The move throws, and the limit is lifted when
        // `full` goes out of scope.
        FileSizeLimit full(1000);
        EXPECT_ANY_THROW(box.MoveMessagesBetween(OutgoingLayout::kPendingMailbox, {1}, OutgoingLayout::kSentMailbox));
    }
    // Half a move: the copy is already in the sent mailbox while pending still lists all four.
    ASSERT_EQ(Subjects(OutgoingLayout::kSentMailbox), Strings{"first"});
    ASSERT_EQ(Subjects(OutgoingLayout::kPendingMailbox), queued);

    // The queue sends it, and its own move finishes that one and so fails: the box says where it is.
    RecordingHost host;
    const RunOutcome outcome = RunToEnd<SendQueueRun>(host);
    EXPECT_TRUE(outcome.Failure());
    // Dial, message, sent and the box, then the run stops.
    ASSERT_EQ(host.Events.size(), 4u) << ::testing::PrintToString(host.Events);
    const std::string said =
        "box The message was sent, but it could not be moved to the mailbox 'Messages Sent'. It "
        "is in the mailbox 'Messages Sent'.\r\r";
    EXPECT_EQ(host.Events[3].substr(0, said.size()), said);
    // The queue's own move completes the earlier one, so "first" leaves pending and the rest stay
    // in order.
    EXPECT_EQ(Subjects(OutgoingLayout::kPendingMailbox), (Strings{"second", "third", "fourth"}));
}

TEST_F(SendingRuns, StopCancelsTheMessageGoingOutWhichStaysQueuedAndSaysSoUnlessTheProgramEnds)
{
    const struct {
        const char* name;
        bool ending;
        Strings events;
    } cases[] = {
        {"the Stop button", false, {"dial", "message", "not sent", std::string("box ") + SendQueueRun::kQueueFailed}},
        {"a program end", true, {"dial", "message", "not sent"}},
    };
    for (const auto& c : cases) {
        // A server that greets and then says nothing.
        ScriptedServer server(R"([["send", "220 hi\r\n"], ["expect"], ["sleep", 5]])");
        ASSERT_TRUE(server.Started()) << c.name;
        settings.SMTP.Port = server.Port();
        Queue("first", "bob@example.org|Bob");
        Queue("second", "carol@example.org|Carol");

        RecordingHost host;
        const RunOutcome outcome = RunToEnd<SendQueueRun>(host, [&](SendQueueRun& run) {
            // Attached after Start. It acts only on the status that begins with "Connected to".
            host.OnStatus = [&](const std::string& text) {
                if (text.rfind("Connected to", 0) != 0)
                    return;
                // Set before Stop is posted, so the run sees the program end, or its absence, when
                // Stop arrives.
                host.ProgramEnding = c.ending;
                // As a click: an event of its own.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&run] { run.Stop(); }, Qt::QueuedConnection);
            };
        });
        EXPECT_FALSE(outcome.Completed) << c.name;
        // A program end gives no closing box; the Stop button gives the queue-failed box.
        EXPECT_EQ(host.Events, c.events) << c.name;
        // The message cancelled mid-send stays queued ahead of the one never tried.
        EXPECT_EQ(Subjects(OutgoingLayout::kPendingMailbox), (Strings{"first", "second"})) << c.name;
        EXPECT_TRUE(Subjects(OutgoingLayout::kSentMailbox).empty()) << c.name;
        box.EmptyMailBox(OutgoingLayout::kPendingMailbox);
    }
}

TEST_F(SendingRuns, SendNowKeepsTheCopyOfAnAcceptedMessageAndFollowsAnyEndWithTheCheckAndTheHangUp)
{
    // Only this prefix is compared; the server's text after it may vary.
    const std::string refusedBox = "box Unexpected Response Error: ";
    const struct {
        const char* name;
        std::string to;
        std::string closedAfter;
        Strings events;
        bool stored;
    } cases[] = {
        {"sent",
         "bob@example.org|Bob",
         "",
         {"dial", "take", "message", "sent", "marked", "check", "hang up", "close"},
         true},
        {"refused: the check follows a failed send too",
         "nobody@refused.example|Nobody",
         "",
         {"dial", "take", "message", refusedBox, "not sent", "check", "hang up"},
         false},
        {"no recipient", "", "", {"dial", "take", "box " + std::string(SendNowRun::kNoRecipient)}, false},
        {"the window closed while it dialled", "bob@example.org|Bob", "dial", {"dial"}, false},
        {"the window closed while it sent", "bob@example.org|Bob", "sent", {"dial", "take", "message", "sent"}, true},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string sinkDir = Dir() + "sink-" + std::to_string(++row);
        SmtpSink sink(sinkDir);
        ASSERT_TRUE(sink.Started()) << c.name;
        settings.SMTP.Port = sink.Port();
        settings.AdvOptions.CheckWhenSending = true;
        ComposeHost host;
        // An empty ClosedAfter never closes the window.
        host.ClosedAfter = c.closedAfter;
        // Without a recipient, To stays empty and the run stops after "take" with its box.
        if (!c.to.empty())
            host.Message.Message.To = {c.to};
        host.Message.Message.Subject = c.name;
        host.Message.Message.Lines = {"the text"};
        // The signature lines must reach the stored copy after the text, as checked below.
        host.Message.Signature = {" ", "-- Ann"};

        const RunOutcome outcome = RunToEnd<SendNowRun>(host);
        EXPECT_EQ(outcome.Completed, c.stored) << c.name << ": " << outcome.Reason;
        ASSERT_EQ(host.Events.size(), c.events.size()) << c.name << ": " << ::testing::PrintToString(host.Events);
        // Each event is compared by its expected prefix, so the refusal box only has to start with
        // the caption.
        for (std::size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(host.Events[i].substr(0, c.events[i].size()), c.events[i]) << c.name << " " << i;
        // The sink holds a delivery only when the server accepted the message, including when the
        // window closed after "sent".
        EXPECT_EQ(Exists(sinkDir + "/1.env"), c.stored) << c.name;
        box.SetCurrentMailBoxNumber(OutgoingLayout::kSentMailbox);
        ASSERT_EQ(box.CurrentMailBoxMessages(), c.stored ? 1 : 0) << c.name;
        if (c.stored) {
            box.SetMsg_Number(1);
            box.LoadMessageText();
            // The sent copy is listed under its recipient in the From column, not under the
            // sender.
            EXPECT_EQ(box.Msg_From, "Bob <bob@example.org>") << c.name << ": the copy is filed under its recipient";
            EXPECT_EQ(Strings(box.Msg_Text.end() - 3, box.Msg_Text.end()), (Strings{"the text", " ", "-- Ann"}))
                << c.name << ": the copy holds the signature sent";
            box.EmptyMailBox(OutgoingLayout::kSentMailbox);
        }
    }
}

} // namespace
