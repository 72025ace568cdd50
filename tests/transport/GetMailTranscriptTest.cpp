// The POP3 dialogue against a played server: the server says this, the
// client must answer that.
#include "transport/GetMail.h"
#include "transport/TUIDLManager.h"
#include "transport/TransportLimits.h"
#include "transport/WinsockCodes.h"

#include "support/TranscriptFixture.h"

#include <QCoreApplication>
#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Fixture replaying the POP3 dialogue against the base's fake socket: each test feeds server lines
// and checks the exact bytes the client wrote in reply. The names used here (mail, fake, events,
// done, Settle, HasEvent) come from TranscriptFixture.
class Pop3Transcript : public TranscriptFixture<GetMail> {
protected:
    // A new component and fake, for tests that run several transfers.
    void Fresh() override
    {
        // NewComponent replaces both the component and the fake, so each row of a table test
        // starts its own transfer; every field this fixture adds is reset here too.
        NewComponent();
        messages.clear();
        subjects.clear();
        onLoaded = nullptr;
        // An -ERR reply to CAPA keeps the client in lock-step; tests set kPipelining here to write
        // commands ahead.
        capabilities = "-ERR\r\n";
        options = {};
        options.Mail_Server = "pop.example";
        options.User_ID = "alice";
        options.User_Password = "secret";
        // Info events are recorded by RecordInfo; the expectations show them as "info <name>
        // <text>".
        mail->OnMailInfo = [this](GetMail*, GetMailInfo i, const std::string& t) { RecordInfo(i, t); };
        // Refusals are kept as "refused <From> / <Subject>: <reason>", the form the refusal tests
        // search for.
        mail->OnMessageRefused = [this](GetMail* m, const std::string& why) {
            events.push_back("refused " + m->Msg_From + " / " + m->Msg_Subject + ": " + why);
        };
        // Every line is followed by "\n", including the last: lines "Subject: Hi", "" and "body"
        // give "Subject: Hi\n\nbody\n".
        mail->OnMessageLoaded = [this](GetMail* m) {
            std::string all;
            for (const auto& l : m->Msg_Text)
                all += l + "\n";
            messages.push_back(all);
            subjects.push_back(m->Msg_Subject);
            return onLoaded ? onLoaded(m) : GetMailMessageDecision::Keep;
        };
    }

    // Starts a transfer and plays the greeting, the capabilities and the log-in.
    void LogIn()
    {
        // Each TakeWritten must return exactly one command; the greeting is fed before CAPA is
        // expected, so the client writes nothing before the server speaks.
        mail->Start(options);
        fake->Accept();
        fake->Feed("+OK ready\r\n");
        EXPECT_EQ(fake->TakeWritten(), "CAPA\r\n");
        // This reply decides the road: kPipelining lets commands be written ahead, "-ERR\r\n"
        // keeps lock-step.
        fake->Feed(capabilities);
        EXPECT_EQ(fake->TakeWritten(), "USER alice\r\n");
        fake->Feed("+OK\r\n");
        EXPECT_EQ(fake->TakeWritten(), "PASS secret\r\n");
        fake->Feed("+OK Logged in.\r\n");
        // After PASS is accepted the client asks for UIDL; the caller feeds the listing or an
        // error next.
        EXPECT_EQ(fake->TakeWritten(), "UIDL\r\n");
    }

    // The octet count is the body's own size, e.g. body "x\r\n" gives "+OK 3
    // octets\r\nx\r\n.\r\n". The body must end in CR LF, as the terminating dot line is appended
    // directly.
    void Retr(int n, const std::string& body)
    {
        EXPECT_EQ(fake->TakeWritten(), "RETR " + std::to_string(n) + "\r\n");
        fake->Feed("+OK " + std::to_string(body.size()) + " octets\r\n" + body + ".\r\n");
    }

    // The reply to CAPA; the lock-step dialogue's when it is an error.
    std::string capabilities;
    std::vector<std::string> messages;
    std::vector<std::string> subjects;
    // The decision for each delivered message; kept when none.
    std::function<GetMailMessageDecision(GetMail*)> onLoaded;
    // Given to Start in LogIn; tests change fields between Fresh and LogIn.
    GetMailOptions options;
};

TEST_F(Pop3Transcript, OneNewMessageWithDeleteInTheTypicalOrder)
{
    // Every message is deleted, so DELE 1 follows the retrieval.
    onLoaded = [](GetMail*) { return GetMailMessageDecision::Delete; };
    LogIn();
    fake->Feed("+OK\r\n1 uid-1\r\n.\r\n");
    Retr(1, "Subject: Hi\r\n\r\nbody\r\n");
    EXPECT_EQ(fake->TakeWritten(), "DELE 1\r\n");
    fake->Feed("+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    fake->Feed("+OK bye\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(messages, (std::vector<std::string>{"Subject: Hi\n\nbody\n"}));
    EXPECT_EQ(subjects[0], "Hi");
    EXPECT_TRUE(mail->Transfer_OK);
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"uid-1"}));
    EXPECT_EQ(done, 1);
    // The body "Subject: Hi\r\n\r\nbody\r\n" is 21 bytes, the size told in the reply; progress
    // counts whole lines: 13 after the subject, 15 after the empty line, 21 after body. PASS and
    // login events carry no password.
    std::vector<std::string> expected = {"info gmiConnected 127.0.0.1",
                                         "info gmiCommandSent CAPA\r\n",
                                         "info gmiCommandSent USER alice\r\n",
                                         "info gmiLoggingIn ",
                                         "info gmiCommandSent PASS ",
                                         "info gmiLoggedIn Access Granted",
                                         "info gmiCommandSent UIDL\r\n",
                                         "info gmiGettingUIDL ",
                                         "info gmiUIDLSupport 1",
                                         "info gmiMessageCount 1",
                                         "info gmiCommandSent RETR 1\r\n",
                                         "info gmiMessageSize 21",
                                         "info gmiBytesReceived 13",
                                         "info gmiBytesReceived 15",
                                         "info gmiBytesReceived 21",
                                         "info gmiCommandSent DELE 1\r\n",
                                         "info gmiCommandSent QUIT\r\n",
                                         "info gmiDisconnected "};
    EXPECT_EQ(events, expected);
}

struct ListingCase {
    const char* name;
    // Identifiers the component knew before the session.
    std::vector<std::string> known;
    std::string listing;
    // Message numbers the client must RETR, in order.
    std::vector<int> fetched;
    // UIDL_List expected after the session.
    std::vector<std::string> afterwards;
};

class UidlListing : public Pop3Transcript, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(UidlListing, FetchesOnlyNewIdentifiers)
{
    const ListingCase& c = GetParam();
    // Stands for the list kept from an earlier check.
    mail->UIDL_List = c.known;
    LogIn();
    fake->Feed("+OK\r\n" + c.listing + ".\r\n");
    // Each message to be fetched gets a one-line body; any other RETR would show up as unexpected
    // written text.
    for (int n : c.fetched)
        Retr(n, "x\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    fake->Feed("+OK\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(messages.size(), c.fetched.size());
    EXPECT_EQ(mail->UIDL_List, c.afterwards);
    EXPECT_EQ(done, 1);
}

// a is known and skipped, c is no longer listed and is dropped, b is fetched; identifiers compare
// case-sensitively; with nothing new only QUIT follows; a line without number and identifier is
// passed over.
INSTANTIATE_TEST_SUITE_P(
    Pop3, UidlListing,
    ::testing::Values(
        ListingCase{"known_identifier_skipped_gone_one_dropped", {"a", "c"}, "1 a\r\n2 b\r\n", {2}, {"a", "b"}},
        ListingCase{"identifiers_compare_exactly", {"abc"}, "1 ABC\r\n", {1}, {"ABC"}},
        ListingCase{"nothing_new", {"a"}, "1 a\r\n", {}, {"a"}},
        ListingCase{"malformed_line_ignored", {}, "junk\r\n1 a\r\n", {1}, {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pop3Transcript, StatModeCountsAndFetchesInOrder)
{
    LogIn();
    // A refused UIDL switches the client to STAT.
    fake->Feed("-ERR no UIDL\r\n");
    EXPECT_EQ(fake->TakeWritten(), "STAT\r\n");
    // 2 messages, 320 octets: both are fetched by number in order.
    fake->Feed("+OK 2 320\r\n");
    EXPECT_TRUE(HasEvent("info gmiMessageCount 2"));
    Retr(1, "a\r\n");
    Retr(2, "b\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
}

TEST_F(Pop3Transcript, PreviewWithoutUidlFetchesHeadersFirstOnlyWhereTheServerHasNoUidl)
{
    struct Row {
        const char* name;
        const char* uidlReply;
        const char* after; // what the client sends once the count is known
        const char* first; // the command for message 1
        bool previewing;
    };
    // Only without UIDL does PreviewWithoutUIDL turn on previewing, and then message 1 is asked
    // for with TOP 1 0 instead of RETR.
    const Row rows[] = {
        {"without_uidl", "-ERR no UIDL\r\n", "+OK 1 100\r\n", "TOP 1 0\r\n", true},
        {"with_uidl", "+OK\r\n", "1 a\r\n.\r\n", "RETR 1\r\n", false},
    };
    for (const Row& r : rows) {
        Fresh();
        options.PreviewWithoutUIDL = true;
        LogIn();
        fake->Feed(r.uidlReply);
        // STAT is written only in the row whose UIDL was refused.
        if (!std::string(r.uidlReply).starts_with("+")) {
            EXPECT_EQ(fake->TakeWritten(), "STAT\r\n") << r.name;
        }
        fake->Feed(r.after);
        EXPECT_EQ(fake->TakeWritten(), r.first) << r.name;
        EXPECT_EQ(mail->Previewing(), r.previewing) << r.name;
    }
}

TEST_F(Pop3Transcript, StatReplyWithoutCountsEndsAtOnce)
{
    // "+OK 0 0" reports a count of 0; "+OK 3" has no size, so no count is reported, yet both end
    // at once with QUIT and a successful transfer.
    for (const char* reply : {"+OK 0 0\r\n", "+OK 3\r\n"}) {
        Fresh();
        LogIn();
        // UIDL refused; the STAT the client writes next is taken and discarded.
        fake->Feed("-ERR\r\n");
        fake->TakeWritten();
        fake->Feed(reply);
        EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n") << reply;
        EXPECT_TRUE(mail->Transfer_OK) << reply;
        EXPECT_EQ(HasEvent("info gmiMessageCount 0"), std::string(reply) == "+OK 0 0\r\n") << reply;
    }
}

TEST_F(Pop3Transcript, LongPasswordIsCutWithTheCommand)
{
    // 300 characters; the command is cut to 248 of them, so "PASS " plus 248 plus CR LF makes 255
    // bytes.
    options.User_Password = std::string(300, 'p');
    mail->Start(options);
    fake->Accept();
    // Greeting, CAPA refusal and USER acceptance arrive in one chunk, so CAPA, USER and PASS are
    // written in one TakeWritten.
    fake->Feed("+OK\r\n-ERR\r\n+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "CAPA\r\nUSER alice\r\nPASS " + std::string(248, 'p') + "\r\n");
    // The event names the command but not the password.
    EXPECT_TRUE(HasEvent("info gmiCommandSent PASS "));
}

TEST_F(Pop3Transcript, NegativeRepliesToLogInAreAccessDenied)
{
    // Step 0 refuses the greeting, step 1 USER, step 2 PASS; each must end as access denied with
    // one OnDone.
    for (int step = 0; step < 3; ++step) {
        Fresh();
        mail->Start(options);
        fake->Accept();
        // The greeting, then (after the capabilities, which the server does not know) USER and PASS.
        for (int i = 0; i < step; ++i)
            fake->Feed(i == 0 ? "+OK\r\n-ERR\r\n" : "+OK\r\n");
        fake->Feed("-ERR go away\r\n");
        Settle();
        EXPECT_TRUE(HasEvent("error gmeAccessDenied Access Denied: -ERR go away")) << step;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(mail->LastMailError(), gmeAccessDenied);
    }
}

TEST_F(Pop3Transcript, ByteStuffedBodyLinesLoseOneDot)
{
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n.\r\n");
    // "..x" and ".." lose their first dot; only a lone "." would end the message.
    Retr(1, "\r\n..x\r\n..\r\nend\r\n");
    EXPECT_EQ(messages[0], "\n.x\n.\nend\n");
}

TEST_F(Pop3Transcript, StopBeforeTheListingEndsQuietly)
{
    LogIn();
    // UIDL is outstanding when Stop comes.
    mail->Stop();
    Settle();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(mail->Transfer_OK);
    for (const auto& e : events)
        EXPECT_NE(e.rfind("error", 0), 0u) << e;
    fake->PeerCloses(); // the late close of an aborted transfer
    Settle();
    // The late close adds no second OnDone.
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, StopDuringRetrievalDeliversThenQuitsKeepingFetchedIdentifiers)
{
    mail->UIDL_List = {"old"};
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n2 b\r\n.\r\n");
    EXPECT_EQ(fake->TakeWritten(), "RETR 1\r\n");
    // Message 1 is half received when Stop comes.
    fake->Feed("+OK\r\nSubject: one\r\n");
    mail->Stop();
    // The rest of message 1 arrives; it is still delivered, and QUIT replaces RETR 2.
    fake->Feed("\r\n.\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    fake->Feed("+OK\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(mail->Transfer_OK);
    // The fetched identifier is appended after the known one.
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"old", "a"}));
}

TEST_F(Pop3Transcript, SecondStartWhileBusyIsOnlyReported)
{
    mail->Start(options);
    // The second Start while the first is running reports Busy and opens no second connection.
    mail->Start(options);
    EXPECT_TRUE(HasEvent("info gmiBusy "));
    EXPECT_EQ(fake->opens, 1);
}

TEST_F(Pop3Transcript, CloseDuringRetrIsPrematureAndTheMessageIsNotDelivered)
{
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n2 b\r\n.\r\n");
    Retr(1, "x\r\n");
    EXPECT_EQ(fake->TakeWritten(), "RETR 2\r\n");
    // Message 2 is cut off before its terminating line.
    fake->Feed("+OK\r\npartial\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_TRUE(HasEvent("info gmiDisconnected "));
    EXPECT_TRUE(HasEvent("error gmePrematureDisconnect Prematurely Disconnected"));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(done, 1);
    // The first message was handed over: it is not fetched again next time.
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"a"}));
}

TEST_F(Pop3Transcript, ResetDuringRetrIsReportedAsReset)
{
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n.\r\n");
    fake->TakeWritten();
    // Reply to RETR 1, cut off before its end by a reset.
    fake->Feed("+OK\r\npart");
    fake->PeerCloses(Winsock::WSAECONNRESET);
    Settle();
    EXPECT_TRUE(HasEvent("error gmeConnectionReset Connection reset by remote side"));
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, AFailingMessageHandlerEndsTheTransferWithoutDelete)
{
    // The handler throws instead of deciding.
    onLoaded = [](GetMail*) -> GetMailMessageDecision { throw std::runtime_error("disk full"); };
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n.\r\n");
    Retr(1, "x\r\n");
    Settle();
    // Neither DELE nor QUIT is written after the failure.
    EXPECT_EQ(fake->TakeWritten(), "");
    EXPECT_TRUE(HasEvent("error gmeComponentError The message could not be stored: disk full"));
    // The message whose handler failed is not recorded as fetched, so it is fetched again next
    // time.
    EXPECT_TRUE(mail->UIDL_List.empty());
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, PreviewOffersHeadersThenSkipsDeletesOrRetrieves)
{
    options.Opt_Preview = true;
    int offered = 0;
    // Message 1 is skipped without a RETR, message 2 deleted without one, message 3 retrieved.
    mail->OnHeadersLoaded = [&](GetMail* m) {
        ++offered;
        EXPECT_EQ(m->Msg_Subject, "S" + std::to_string(offered));
        if (offered == 1)
            return GetMailHeaderDecision::Skip;
        if (offered == 2)
            return GetMailHeaderDecision::Delete;
        return GetMailHeaderDecision::Retrieve;
    };
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n");
    EXPECT_EQ(fake->TakeWritten(), "TOP 1 0\r\n");
    fake->Feed("+OK\r\nSubject: S1\r\n\r\n.\r\n");
    EXPECT_EQ(fake->TakeWritten(), "TOP 2 0\r\n");
    fake->Feed("+OK\r\nSubject: S2\r\n\r\n.\r\n");
    // The Delete decision sends DELE straight after the headers, with no RETR.
    EXPECT_EQ(fake->TakeWritten(), "DELE 2\r\n");
    fake->Feed("+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "TOP 3 0\r\n");
    // A byte-order mark before the first field hides none of it.
    fake->Feed("+OK\r\n\xEF\xBB\xBFSubject: S3\r\n\r\n.\r\n");
    Retr(3, "Subject: S3\r\n\r\nbody\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Pop3Transcript, AFailingHeadersHandlerEndsTheTransfer)
{
    options.Opt_Preview = true;
    mail->OnHeadersLoaded = [](GetMail*) -> GetMailHeaderDecision { throw std::runtime_error("no"); };
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n.\r\n");
    fake->TakeWritten();
    // Headers without their empty line, ended by the dot line.
    fake->Feed("+OK\r\nSubject: x\r\n.\r\n");
    Settle();
    // Nothing more is written once the handler fails.
    EXPECT_EQ(fake->TakeWritten(), "");
    EXPECT_EQ(mail->LastMailError(), gmeComponentError);
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, SocketFailuresMapToTheirCodes)
{
    struct Row {
        const char* name;
        int winsock;
        std::string event;
    };
    // Each socket error code the fake refuses with must map to its error event.
    const Row rows[] = {
        {"refused", Winsock::WSAECONNREFUSED, "error gmeConnectionRefused Connection Refused"},
        {"host_unreachable", Winsock::WSAEHOSTUNREACH, "error gmeHostUnreachable Host Unreachable"},
        {"name_not_found", Winsock::WSAHOST_NOT_FOUND, "error gmeAddressResolution Address resolution error"},
        {"network_unreachable", Winsock::WSAENETUNREACH, "error gmeNetworkUnreachable Network unreachable"},
    };
    for (const Row& r : rows) {
        Fresh();
        mail->Start(options);
        fake->Refuse(r.winsock);
        Settle();
        EXPECT_TRUE(HasEvent(r.event)) << r.name;
        EXPECT_EQ(done, 1) << r.name;
    }
}

TEST_F(Pop3Transcript, SilenceEndsWithTheTimeoutCode)
{
    LogIn();
    // The client gives the fake the POP3 reply allowance from TransportLimits.
    EXPECT_EQ(fake->replyAllowance, TransportLimits::kPop3ReplyAllowance);
    // The fake reports the allowance as elapsed.
    fake->TimeOut();
    Settle();
    EXPECT_TRUE(HasEvent("error gmeTimeout Connection timed out"));
    EXPECT_EQ(mail->LastMailError(), gmeTimeout);
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, SettingsWithLineBreaksAreRefusedBeforeConnecting)
{
    // A line break in a setting would let a second command be injected; Start refuses it before
    // opening a connection.
    options.User_ID = "alice\r\nDELE 1";
    mail->Start(options);
    Settle();
    EXPECT_EQ(fake->opens, 0);
    EXPECT_EQ(mail->LastMailError(), gmeComponentError);
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, AnOverLongLineIsSplitNotFatal)
{
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n.\r\n");
    fake->TakeWritten();
    // The rest of the long line begins with "." and must not end the message.
    const std::string longLine = std::string(TransportLimits::kMaxLineLength, 'x') + ".";
    fake->Feed("+OK\r\nSubject: long\r\n\r\n" + longLine + "\r\nafter\r\n.\r\n");
    ASSERT_EQ(messages.size(), 1u);
    // The lone "." is kept as text, and the message ends only at the real terminating line.
    EXPECT_EQ(messages[0], "Subject: long\n\n" + std::string(TransportLimits::kMaxLineLength, 'x') + "\n.\nafter\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    EXPECT_EQ(mail->LastMailError(), gmeNone);
}

struct RefusalCase {
    const char* name;
    // CR LF lines of message 1, without the final "."
    std::string message; // CR LF lines of message 1, without the final "."
    // When true, the attachment's path points into a folder that does not exist.
    bool partPathFails;
    // Part of the reason told.
    const char* reason; // part of the reason told
};

class OneBadMessage : public Pop3Transcript, public ::testing::WithParamInterface<RefusalCase> {};

std::string OverTheTextLimit()
{
    // Header plus lines of 1024 bytes (1022 t and CR LF) until the size passes the limit, so the
    // text is at most one line over it.
    std::string m = "From: big@example.org\r\nSubject: big\r\n\r\n";
    const std::string line = std::string(1022, 't') + "\r\n";
    while (m.size() <= TransportLimits::kMaxMessageTextBytes)
        m += line;
    return m;
}

TEST_P(OneBadMessage, StaysOnTheServerIsToldOnceAndTheTransferGoesOn)
{
    const RefusalCase& c = GetParam();
    onLoaded = [](GetMail*) { return GetMailMessageDecision::Delete; };
    // The missing folder makes the part file impossible to create.
    if (c.partPathFails)
        mail->OnAttachmentGetLocation = [this](GetMail*, TMIMEAttachment* a) {
            a->StoragePath = Dir() + "missing/part";
        };
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n2 b\r\n.\r\n");
    EXPECT_EQ(fake->TakeWritten(), "RETR 1\r\n");
    // Message 1 is received in full but refused; the transfer goes on to RETR 2.
    fake->Feed("+OK\r\n" + c.message + ".\r\n");
    // Message 1 is never deleted; message 2 is fetched and deleted.
    Retr(2, "From: ok@example.org\r\nSubject: ok\r\n\r\nfine\r\n");
    EXPECT_EQ(fake->TakeWritten(), "DELE 2\r\n");
    fake->Feed("+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    fake->Feed("+OK\r\n");
    fake->PeerCloses();
    Settle();
    std::vector<std::string> refusals;
    for (const auto& e : events)
        if (e.rfind("refused ", 0) == 0)
            refusals.push_back(e);
    ASSERT_EQ(refusals.size(), 1u);
    // The refusal names the bad message's sender and subject.
    EXPECT_EQ(refusals[0].rfind(
                  "refused " + std::string(c.partPathFails ? "pic@example.org / pic: " : "big@example.org / big: "), 0),
              0u)
        << refusals[0];
    EXPECT_NE(refusals[0].find(c.reason), std::string::npos) << refusals[0];
    EXPECT_EQ(subjects, (std::vector<std::string>{"ok"}));
    // The refused identifier is recorded so later checks skip it.
    EXPECT_EQ(mail->RefusedIdentifiers, (std::vector<std::string>{"a"}));
    // Never counted as fetched, so never deleted as a known message later.
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(mail->Transfer_OK);
    EXPECT_EQ(mail->LastMailError(), gmeNone);
    EXPECT_EQ(done, 1);
}

// A text just over the size limit, and an image part whose file cannot be created.
INSTANTIATE_TEST_SUITE_P(
    Pop3, OneBadMessage,
    ::testing::Values(RefusalCase{"text_beyond_the_limit", OverTheTextLimit(), false, "larger than 67108864 bytes"},
                      RefusalCase{"part_file_cannot_be_written",
                                  "From: pic@example.org\r\nSubject: pic\r\nContent-Type: image/gif\r\n"
                                  "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n",
                                  true, "Cannot create"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pop3Transcript, RefusedIdentifiersAreSkippedAndForgottenWhenGoneFromTheServer)
{
    // "gone" is not listed and is forgotten; "a" is still listed, so it is skipped and kept.
    mail->RefusedIdentifiers = {"gone", "a"};
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n2 b\r\n.\r\n");
    // Only message 2 is asked for; message 1 is the refused a.
    Retr(2, "Subject: b\r\n\r\nx\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    fake->Feed("+OK\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(subjects, (std::vector<std::string>{"b"}));
    EXPECT_EQ(mail->RefusedIdentifiers, (std::vector<std::string>{"a"}));
}

TEST_F(Pop3Transcript, AListingPastItsLimitEndsWithAClearError)
{
    LogIn();
    fake->Feed("+OK\r\n");
    std::string block;
    // One line past kMaxListedMessages, fed in chunks just over 64 KiB; the loop stops early if
    // the client has already finished.
    for (std::size_t i = 1; i <= TransportLimits::kMaxListedMessages + 1 && done == 0; ++i) {
        block += std::to_string(i) + " u" + std::to_string(i) + "\r\n";
        if (block.size() > 64 * 1024) {
            fake->Feed(block);
            block.clear();
        }
    }
    // The remainder and the terminating line.
    fake->Feed(block + ".\r\n");
    Settle();
    EXPECT_EQ(mail->LastMailError(), gmeUnexpectedResponse);
    EXPECT_TRUE(
        HasEvent("error gmeUnexpectedResponse The server lists more than 250000 messages or 33554432 bytes of "
                 "identifiers; the list is not read"));
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, ANulByteDoesNotDropTheRestOfTheChunk)
{
    LogIn();
    fake->Feed("+OK\r\n1 a\r\n.\r\n");
    fake->TakeWritten();
    using namespace std::string_literals;
    // The string literal suffix keeps the NUL bytes in the fed chunk.
    fake->Feed("+OK\r\nSubject: a\0b\r\n\r\nafter\0nul\r\nmore\r\n.\r\n"s);
    ASSERT_EQ(messages.size(), 1u);
    // Each NUL becomes a blank, and the lines after it still arrive.
    EXPECT_EQ(messages[0], "Subject: a b\n\nafter nul\nmore\n");
    EXPECT_EQ(subjects[0], "a b");
}

TEST_F(Pop3Transcript, CancelAfterErrorGivesOneDone)
{
    LogIn();
    // The listing and a refusal arrive together.
    fake->Feed("+OK\r\n1 a\r\n.\r\n-ERR x\r\n");
    // Cancel comes after the error, and the close after that; neither may add a second OnDone.
    mail->SetMail_Action(TGetMailAction::Cancel_GetMail);
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(done, 1);
}

// The capabilities of a server that takes commands written ahead (RFC 2449).
const char* const kPipelining = "+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n";

// Reply("a", "20") is "+OK 20 octets\r\nSubject: a\r\n\r\nx\r\n.\r\n"; its text is 12 + 2 + 3 = 17
// bytes, not the 20 told.
std::string Reply(const std::string& subject, const std::string& size = "")
{
    return "+OK" + (size.empty() ? "" : " " + size + " octets") + "\r\nSubject: " + subject + "\r\n\r\nx\r\n.\r\n";
}

// Listing(2) gives "+OK\r\n1 u1\r\n2 u2\r\n.\r\n": message n has identifier un.
std::string Listing(int count)
{
    std::string l = "+OK\r\n";
    for (int n = 1; n <= count; ++n)
        l += std::to_string(n) + " u" + std::to_string(n) + "\r\n";
    return l + ".\r\n";
}

// Counts every occurrence of verb; searching on from one past each hit also counts overlapping
// ones.
int Commands(const std::string& written, const std::string& verb)
{
    int n = 0;
    for (std::size_t at = written.find(verb); at != std::string::npos; at = written.find(verb, at + 1))
        ++n;
    return n;
}

TEST_F(Pop3Transcript, TheCapabilitiesDecideWhetherCommandsAreWrittenAhead)
{
    struct Row {
        const char* name;
        const char* capabilities;
        bool preview;
        const char* afterUidl; // the server's reply to UIDL (and STAT)
        const char* written;   // what the client writes then
    };
    // CAPA refused or no PIPELINING: one RETR; PIPELINING in small letters: both RETRs at once;
    // without UIDL: STAT and then only RETR 1; with preview: only TOP 1 0.
    const Row rows[] = {
        {"capa_refused", "-ERR unknown command\r\n", false, "+OK\r\n1 a\r\n2 b\r\n.\r\n", "RETR 1\r\n"},
        {"no_pipelining_listed", "+OK\r\nUIDL\r\nTOP\r\n.\r\n", false, "+OK\r\n1 a\r\n2 b\r\n.\r\n", "RETR 1\r\n"},
        {"pipelining_in_small_letters", "+OK\r\nUIDL\r\npipelining\r\n.\r\n", false, "+OK\r\n1 a\r\n2 b\r\n.\r\n",
         "RETR 1\r\nRETR 2\r\n"},
        {"pipelining_without_uidl", kPipelining, false, "-ERR\r\n+OK 2 320\r\n", "STAT\r\nRETR 1\r\n"},
        {"pipelining_with_preview", kPipelining, true, "+OK\r\n1 a\r\n2 b\r\n.\r\n", "TOP 1 0\r\n"},
    };
    for (const Row& r : rows) {
        Fresh();
        capabilities = r.capabilities;
        options.Opt_Preview = r.preview;
        LogIn();
        fake->Feed(r.afterUidl);
        EXPECT_EQ(fake->TakeWritten(), r.written) << r.name;
    }
}

TEST_F(Pop3Transcript, PipelinedRetrievalDeletesEachCommittedGroupInOneWrite)
{
    capabilities = kPipelining;
    options.Commit_Group_Size = 2;
    // Known identifiers still listed on the server are deleted.
    options.Opt_DeleteKnown = true;
    mail->UIDL_List = {"old"};
    mail->OnCommitGroup = [this](GetMail*, const std::vector<std::string>& uids) {
        std::string e = "commit";
        for (const auto& u : uids)
            e += " " + u;
        events.push_back(e);
    };
    onLoaded = [](GetMail*) { return GetMailMessageDecision::Delete; };
    LogIn();
    // Message 1 is the known "old"; 2 to 4 are new.
    fake->Feed("+OK\r\n1 old\r\n2 a\r\n3 b\r\n4 c\r\n.\r\n");
    // The deletion left over from the last check and every RETR go in the first write.
    EXPECT_EQ(fake->TakeWritten(), "DELE 1\r\nRETR 2\r\nRETR 3\r\nRETR 4\r\n");
    // The "+OK" answers DELE 1; after message a the group of two is not yet full, so nothing is
    // written.
    fake->Feed("+OK\r\n" + Reply("a", "20"));
    EXPECT_EQ(fake->TakeWritten(), "");
    fake->Feed(Reply("b", "20"));
    // Message b fills the group: it is committed and both its deletions go in one write.
    EXPECT_EQ(fake->TakeWritten(), "DELE 2\r\nDELE 3\r\n");
    // Message c and the answer to DELE 2 arrive; DELE 3 is still outstanding, so nothing is
    // written.
    fake->Feed(Reply("c", "20") + "+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "");
    // Nothing is outstanding: the last group is committed, its deletion sent, and only then QUIT.
    fake->Feed("+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "DELE 4\r\n");
    fake->Feed("+OK\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    fake->Feed("+OK\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_EQ(subjects, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(mail->Transfer_OK);
    EXPECT_EQ(mail->LastMailError(), gmeNone);
    // Known and new identifiers together, in the order fetched.
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"old", "a", "b", "c"}));
    // Each message's size and progress as it is read, each group recorded before its deletions.
    std::vector<std::string> flow;
    for (const auto& e : events)
        if (e.rfind("commit", 0) == 0 || e.rfind("info gmiMessageSize", 0) == 0 ||
            e.rfind("info gmiCommandSent DELE", 0) == 0 || e.rfind("info gmiCommandSent QUIT", 0) == 0)
            flow.push_back(e);
    EXPECT_EQ(flow, (std::vector<std::string>{"info gmiCommandSent DELE 1\r\n", "info gmiMessageSize 20",
                                              "info gmiMessageSize 20", "commit a b", "info gmiCommandSent DELE 2\r\n",
                                              "info gmiCommandSent DELE 3\r\n", "info gmiMessageSize 20", "commit c",
                                              "info gmiCommandSent DELE 4\r\n", "info gmiCommandSent QUIT\r\n"}));
    // Each message's 17 bytes of text are reported once, at its last line.
    EXPECT_EQ(std::count(events.begin(), events.end(), "info gmiBytesReceived 17"), 3);
}

TEST_F(Pop3Transcript, ThePipelinedWindowIsBoundedByCountAndByTheSizesTold)
{
    struct Row {
        const char* name;
        const char* size; // told in each reply; empty: none
        int listed;
        int window;    // RETRs outstanding once the first replies told their sizes
        bool deleting; // each message deleted, so DELEs stand in the window beside the RETRs
    };
    // Sizes of 100 leave the count as the bound; 300000 bytes each leave room for 3; with no sizes
    // told each message is counted at kPipelinedSizeUntilTold.
    const Row rows[] = {
        {"small_messages_by_count", "100", 250, int(TransportLimits::kPipelinedMessages), false},
        {"small_messages_deleted_by_count", "100", 250, int(TransportLimits::kPipelinedMessages), true},
        {"large_messages_by_bytes", "300000", 40, 3, false},
        {"sizes_never_told", "", 40, int(TransportLimits::kPipelinedBytes / TransportLimits::kPipelinedSizeUntilTold),
         false},
    };
    for (const Row& r : rows) {
        Fresh();
        capabilities = kPipelining;
        if (r.deleting)
            onLoaded = [](GetMail*) { return GetMailMessageDecision::Delete; };
        LogIn();
        fake->Feed(Listing(r.listed));
        // The commands written and not yet answered, answered in their order.
        std::deque<std::string> waiting;
        // Splits what was written into CR LF lines and keeps each one's first four characters:
        // "RETR", "DELE" or "QUIT".
        const auto takeWritten = [&] {
            const std::string written = fake->TakeWritten();
            for (std::size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2)
                waiting.push_back(written.substr(at, 4));
        };
        int retrieved = 0, deleted = 0, widest = 0;
        takeWritten();
        // Commands are answered in the order written: RETR with a message, anything else with
        // "+OK"; the loop ends at QUIT or when nothing waits.
        while (!waiting.empty() && waiting.front() != "QUIT") {
            // The width is measured only after 20 retrievals, once sizes have been told and the
            // window has settled.
            if (retrieved >= 20)
                widest = std::max(widest, int(std::count(waiting.begin(), waiting.end(), "RETR")));
            const bool retr = waiting.front() == "RETR";
            waiting.pop_front();
            if (retr) {
                fake->Feed(Reply("m", r.size));
                ++retrieved;
            } else {
                fake->Feed("+OK\r\n");
                ++deleted;
            }
            takeWritten();
        }
        EXPECT_EQ(widest, r.window) << r.name;
        EXPECT_EQ(retrieved, r.listed) << r.name;
        EXPECT_EQ(deleted, r.deleting ? r.listed : 0) << r.name;
        EXPECT_EQ(int(messages.size()), r.listed) << r.name;
        EXPECT_TRUE(mail->Transfer_OK) << r.name;
    }
}

TEST_F(Pop3Transcript, StopInAPipelinedWindowTakesWhatWasAskedForThenQuits)
{
    capabilities = kPipelining;
    LogIn();
    fake->Feed(Listing(20));
    // Commands counts the RETRs of the first write; with 20 listed this must lie between 3 and 19,
    // so the bound applies.
    const int first = Commands(fake->TakeWritten(), "RETR ");
    ASSERT_GT(first, 2);
    ASSERT_LT(first, 20);
    // The first reply tells its size; Stop follows.
    fake->Feed(Reply("m", "300000"));
    mail->Stop();
    std::string written;
    // The rest of the window is answered; nothing but QUIT may be written meanwhile.
    for (int n = 2; n <= first; ++n) {
        fake->Feed(Reply("m", "300000"));
        written += fake->TakeWritten();
    }
    EXPECT_EQ(written, "QUIT\r\n");
    EXPECT_EQ(int(messages.size()), first);
    fake->Feed("+OK\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_TRUE(mail->Transfer_OK);
    EXPECT_EQ(int(mail->UIDL_List.size()), first);
    // The identifiers run from u1 to the last one asked for.
    EXPECT_EQ(mail->UIDL_List.back(), "u" + std::to_string(first));
}

TEST_F(Pop3Transcript, ACutInAPipelinedWindowKeepsWhatWasStoredAndQuitsNever)
{
    capabilities = kPipelining;
    options.Commit_Group_Size = 2;
    onLoaded = [](GetMail*) { return GetMailMessageDecision::Delete; };
    LogIn();
    fake->Feed(Listing(4));
    // No size is known yet, so all four RETRs are written at once.
    EXPECT_EQ(fake->TakeWritten(), "RETR 1\r\nRETR 2\r\nRETR 3\r\nRETR 4\r\n");
    // Messages one and two complete the first group; three is cut off partway.
    fake->Feed(Reply("one") + Reply("two") + "+OK\r\nSubject: three\r\n\r\npart");
    // The full group is committed and its deletions written before the cut.
    EXPECT_EQ(fake->TakeWritten(), "DELE 1\r\nDELE 2\r\n");
    fake->PeerCloses();
    Settle();
    EXPECT_TRUE(HasEvent("error gmePrematureDisconnect Prematurely Disconnected"));
    EXPECT_EQ(subjects, (std::vector<std::string>{"one", "two"}));
    // Without QUIT the server deletes nothing; the stored two are not fetched again.
    EXPECT_EQ(fake->TakeWritten(), "");
    EXPECT_FALSE(mail->Transfer_OK);
    // Only the committed group counts as fetched.
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Transcript, UidlManagerComparesExactly)
{
    // Lines ended by CR LF, by LF, and by a lone CR must all give their identifiers.
    WriteFile(Dir() + "uidl.lst", "abc\r\nDEF\nx\r");
    TUIDLManager m(Dir() + "uidl.lst");
    EXPECT_FALSE(m.IsNew("abc"));
    EXPECT_FALSE(m.IsNew("DEF"));
    EXPECT_FALSE(m.IsNew("x"));
    // Case differs from "abc", so it counts as new.
    EXPECT_TRUE(m.IsNew("ABC"));
    // A missing file makes every identifier new.
    EXPECT_TRUE(TUIDLManager(Dir() + "missing").IsNew("abc"));
}

// Both roads of retrieval: one command at a time, and commands written ahead.
struct Road {
    const char* name;
    // The reply to CAPA that sets the road.
    const char* capabilities;
};
// CAPA refused (lock-step), or PIPELINING listed (written ahead).
const Road kRoads[] = {{"lock_step", "-ERR\r\n"}, {"pipelined", kPipelining}};

class OnBothRoads : public Pop3Transcript {
protected:
    // Logs in on the road, plays the listing and then the server's replies in
    // one piece; what the client wrote after the listing. Starts afresh
    // unless the component was just set up for the row.
    std::string Play(const Road& road, const std::string& listing, const std::string& replies, bool fresh = true)
    {
        // Passing false lets a row set UIDL_List or options after its own Fresh and before LogIn.
        if (fresh)
            Fresh();
        capabilities = road.capabilities;
        // Every delivered message is deleted, so DELE commands show in what is written.
        onLoaded = [](GetMail*) { return GetMailMessageDecision::Delete; };
        LogIn();
        fake->Feed(listing);
        // Both are fed before any TakeWritten, so the string holds everything written after the
        // UIDL command.
        fake->Feed(replies);
        std::string written = fake->TakeWritten();
        fake->PeerCloses();
        Settle();
        return written;
    }

    // Refusal events in order.
    std::vector<std::string> Refusals() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("refused ", 0) == 0)
                out.push_back(e);
        return out;
    }

    // True when some unexpected-response error contains part; other error kinds are not searched.
    bool ErrorNames(const std::string& part) const
    {
        for (const auto& e : events)
            if (e.rfind("error gmeUnexpectedResponse ", 0) == 0 && e.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(OnBothRoads, RepliesOutOfStepEndTheSessionWithoutQuitNamingTheServersLine)
{
    struct Row {
        const char* name;
        // Stored at an earlier check and deleted first.
        std::vector<std::string> known; // stored at an earlier check, deleted first
        std::string listing;
        std::string replies;
        // The server's line the user is told.
        const char* named; // the server's line the user is told
    };
    // An extra reply between two RETR replies, an extra +OK after each reply, and a reply arriving
    // for a command not yet sent.
    const Row rows[] = {
        {"unrequested_retr_reply",
         {},
         Listing(2),
         Reply("one", "20") + Reply("extra", "20") + Reply("two", "20"),
         "\"Subject: two\" where a POP3 status line (+OK or -ERR) was due"},
        {"extra_ok_after_each_reply",
         {},
         Listing(2),
         Reply("one", "20") + "+OK\r\n" + Reply("two", "20") + "+OK\r\n",
         "second status line \"+OK 20 octets\" where the text of message 2 was due"},
        {"replies_before_the_commands",
         {"u1"},
         Listing(2),
         Reply("two", "20") + "+OK\r\n",
         "\"Subject: two\" where a POP3 status line (+OK or -ERR) was due"},
    };
    for (const Road& road : kRoads) {
        for (const Row& r : rows) {
            Fresh();
            mail->UIDL_List = r.known;
            // Deleting known messages only when a row has some puts DELE ahead of the RETRs.
            options.Opt_DeleteKnown = !r.known.empty();
            const std::string written = Play(road, r.listing, r.replies, false);
            const std::string where = std::string(road.name) + "/" + r.name;
            // Without QUIT the server deletes nothing of the session.
            EXPECT_EQ(written.find("QUIT"), std::string::npos) << where << ": " << written;
            EXPECT_TRUE(ErrorNames(r.named)) << where;
            // A message may be stored under another's identifier: none of the session's is kept as fetched.
            EXPECT_EQ(mail->UIDL_List, r.known) << where;
            EXPECT_FALSE(mail->Transfer_OK) << where;
            EXPECT_EQ(done, 1) << where;
        }
    }
}

TEST_F(OnBothRoads, AMessageTheServerWillNotGiveOrDeleteStaysAndTheTransferGoesOn)
{
    struct Row {
        const char* name;
        std::string replies;
        const char* written;
        const char* told; // the one refusal's reason
        std::vector<std::string> fetched;
    };
    // Message 2 is refused with -ERR, sent empty, or its DELE is refused; the written commands are
    // the same on both roads.
    const Row rows[] = {
        {"retr_refused",
         Reply("one", "20") + "-ERR locked\r\n" + Reply("three", "20") + "+OK\r\n+OK\r\n+OK\r\n",
         "RETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nDELE 3\r\nQUIT\r\n",
         "The server did not give message 2: \"-ERR locked\"",
         {"u1", "u3"}},
        {"empty_reply",
         Reply("one", "20") + "+OK 0 octets\r\n.\r\n" + Reply("three", "20") + "+OK\r\n+OK\r\n+OK\r\n",
         "RETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nDELE 3\r\nQUIT\r\n",
         "The server sent message 2 without its text",
         {"u1", "u3"}},
        {"dele_refused",
         Reply("one", "20") + Reply("two", "20") + Reply("three", "20") + "+OK\r\n-ERR busy\r\n+OK\r\n+OK\r\n",
         "RETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nDELE 2\r\nDELE 3\r\nQUIT\r\n",
         nullptr,
         {"u1", "u2", "u3"}},
    };
    for (const Road& road : kRoads) {
        for (const Row& r : rows) {
            const std::string where = std::string(road.name) + "/" + r.name;
            EXPECT_EQ(Play(road, Listing(3), r.replies), r.written) << where;
            const std::vector<std::string> refusals = Refusals();
            // A refused DELE is no refusal: the message was delivered and stays recorded as
            // fetched.
            if (r.told) {
                EXPECT_EQ(refusals.size(), 1u) << where;
                if (!refusals.empty()) {
                    EXPECT_NE(refusals[0].find(r.told), std::string::npos) << where << ": " << refusals[0];
                }
                // Never fetched again, never recorded as fetched, so never deleted.
                EXPECT_EQ(mail->RefusedIdentifiers, (std::vector<std::string>{"u2"})) << where;
            } else {
                EXPECT_TRUE(refusals.empty()) << where;
            }
            EXPECT_EQ(mail->UIDL_List, r.fetched) << where;
            EXPECT_TRUE(mail->Transfer_OK) << where;
            EXPECT_EQ(mail->LastMailError(), gmeNone) << where;
        }
    }
}

TEST_F(OnBothRoads, AListingThatRepeatsANumberOrAnIdentifierIsRefused)
{
    struct Row {
        const char* name;
        const char* listing;
        const char* told;
    };
    // A number or an identifier listed twice ends the session before any command is written, not
    // even QUIT.
    const Row rows[] = {
        {"number_twice", "+OK\r\n1 a\r\n1 b\r\n2 c\r\n.\r\n", "lists message 1 twice"},
        {"identifier_twice", "+OK\r\n1 a\r\n2 b\r\n3 a\r\n.\r\n", "lists the identifier \"a\" twice"},
    };
    for (const Road& road : kRoads) {
        for (const Row& r : rows) {
            const std::string where = std::string(road.name) + "/" + r.name;
            EXPECT_EQ(Play(road, r.listing, ""), "") << where;
            EXPECT_TRUE(ErrorNames(r.told)) << where;
            EXPECT_TRUE(messages.empty()) << where;
            EXPECT_TRUE(mail->UIDL_List.empty()) << where;
        }
    }
}

TEST_F(Pop3Transcript, ASessionThatFetchesNothingRecordsNoRefusedIdentifier)
{
    mail->UIDL_List = {"a"};
    mail->RefusedIdentifiers = {"r"};
    LogIn();
    // a is known and r refused, so nothing is fetched and QUIT follows the listing.
    fake->Feed("+OK\r\n1 a\r\n2 r\r\n.\r\n");
    EXPECT_EQ(fake->TakeWritten(), "QUIT\r\n");
    EXPECT_EQ(mail->UIDL_List, (std::vector<std::string>{"a"}));
    // Both lists keep what they held before.
    EXPECT_EQ(mail->RefusedIdentifiers, (std::vector<std::string>{"r"}));
}

TEST_F(OnBothRoads, EndlessRepliesEndTheSessionWithAClearError)
{
    const std::string overlong(TransportLimits::kMaxLineLength + 10, 'x');
    std::string junk;
    // One more junk line than kMaxListedMessages.
    for (std::size_t i = 0; i <= TransportLimits::kMaxListedMessages; ++i)
        junk += "junk\r\n";
    std::string body;
    // Lines of 1002 bytes until the body passes 64 KiB.
    while (body.size() <= 64 * 1024)
        body += std::string(1000, 'b') + "\r\n";
    struct Row {
        const char* name;
        std::string listing;
        std::string replies;
        const char* told;
        std::vector<std::string> refused; // skipped from now on, left on the server
    };
    // A message over the byte limit and one with an endless line refuse message 1 for later; an
    // endless status line and an over-long listing refuse nothing.
    const Row rows[] = {
        {"endless_message", Listing(2), "+OK\r\nSubject: big\r\n\r\n" + body, "Message 1 is larger than 65536", {"u1"}},
        {"endless_line_in_a_message",
         Listing(2),
         "+OK\r\nSubject: big\r\n\r\n" + overlong,
         "Message 1 is larger than 65536",
         {"u1"}},
        {"endless_status_line", "+OK " + overlong + "\r\n", "", "a line longer than 1048576 bytes", {}},
        {"endless_uidl_listing", "+OK\r\n" + junk, "", "lists more than 250000 messages", {}},
    };
    for (const Road& road : kRoads) {
        for (const Row& r : rows) {
            const std::string where = std::string(road.name) + "/" + r.name;
            Fresh();
            // 64 KiB limit, the 65536 the expected reason names.
            mail->SetMessageByteLimit(64 * 1024);
            const std::string written = Play(road, r.listing, r.replies, false);
            EXPECT_EQ(written.find("QUIT"), std::string::npos) << where;
            EXPECT_TRUE(ErrorNames(r.told)) << where;
            EXPECT_TRUE(messages.empty()) << where;
            EXPECT_EQ(mail->RefusedIdentifiers, r.refused) << where;
            EXPECT_EQ(done, 1) << where;
        }
    }
}

TEST_F(Pop3Transcript, EndlessCapabilitiesEndTheSessionWithAClearError)
{
    // PIPELINING followed by lines of 114 bytes until the reply passes kMaxCapabilityBytes.
    std::string flood = "+OK\r\nPIPELINING\r\n";
    while (flood.size() <= TransportLimits::kMaxCapabilityBytes)
        flood += "X-CAPABILITY " + std::string(100, 'c') + "\r\n";
    mail->Start(options);
    fake->Accept();
    fake->Feed("+OK ready\r\n");
    EXPECT_EQ(fake->TakeWritten(), "CAPA\r\n");
    fake->Feed(flood);
    Settle();
    // Nothing is written after the flood, not even USER.
    EXPECT_EQ(fake->TakeWritten(), "");
    EXPECT_TRUE(HasEvent("error gmeUnexpectedResponse The server's list of capabilities is longer than 65536 bytes"));
    EXPECT_EQ(done, 1);
}

} // namespace
