// GetMail against real peers: Dovecot for the normal dialogue, scripted
// servers for the hostile ones.
#include "DelayProxy.h"
#include "LocalPeers.h"
#include "transport/GetMail.h"

#include "platform/Charsets.h"
#include "support/ScratchEnvironment.h"
#include "transport/StoredTextCharset.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

// Fixture that builds GetMail components wired to record every callback into its vectors, so a
// test reads what a transfer brought after Run returns. The base class's SetUp runs first, then
// the attachment folder is made under Dir().
class Pop3Peer : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // Parts are written into this folder by the path OnAttachmentGetLocation gives, so it has
        // to exist before any transfer stores a part.
        std::filesystem::create_directories(Dir() + "att");
    }

    // A component wired to record what a transfer brings.
    std::unique_ptr<GetMail> Client(std::uint16_t port, const std::string& password = "secret")
    {
        // The component's options live in the options map under its address, so a test can still
        // change them after Client returns; Run passes them to Start only then.
        auto m = std::make_unique<GetMail>();
        GetMailOptions& o = options[m.get()];
        o.Mail_Server = "127.0.0.1";
        o.Mail_Port = port;
        o.User_ID = "alice";
        o.User_Password = password;
        // HostilePop3 sets TimeoutConnect to 0 afterwards, so that only the reply allowance times
        // a silent server.
        o.TimeoutConnect = 10;
        o.TimeoutArp = 10;
        // Each error is kept as its numeric code, a space and its text, e.g. "12 Connection
        // Refused", which is the form the tests compare against.
        m->OnMailError = [this](GetMail*, GetMailError e, const std::string& t) {
            errors.push_back(std::to_string(e) + " " + t);
        };
        // Run waits on this counter, and tests check that it reaches exactly one per transfer.
        m->OnDone = [this](GetMail*) { ++done; };
        // deleteAll is read as each message loads, not when the component is built, so a test can
        // switch it between transfers made by components built earlier.
        m->OnMessageLoaded = [this](GetMail* g) {
            messages.push_back(g->Msg_Text);
            return deleteAll ? GetMailMessageDecision::Delete : GetMailMessageDecision::Keep;
        };
        // Paths are numbered across every component of the test, because parts is not reset: the
        // first stored part goes to att/1, the second to att/2.
        m->OnAttachmentGetLocation = [this](GetMail*, TMIMEAttachment* a) {
            a->StoragePath = Dir() + "att/" + std::to_string(++parts);
        };
        m->OnAttachmentStored = [this](GetMail*, TMIMEAttachment* a) {
            // storedIn takes messages.size() at this moment. The MIME test compares it with
            // message indices, which holds because a message's parts are stored before its
            // OnMessageLoaded adds it.
            stored.push_back(*a);
            storedIn.push_back(messages.size());
        };
        return m;
    }

    // The count before Start lets a second transfer in the same test wait for its own OnDone
    // instead of one counted earlier; a false result from RunEventsUntil fails the test here.
    void Run(GetMail& m)
    {
        int before = done;
        m.Start(options[&m]);
        ASSERT_TRUE(RunEventsUntil([&] { return done > before; }));
    }

    // Each component's account and choices, given as its transfer starts.
    std::map<GetMail*, GetMailOptions> options;
    // Errors in the order reported, as "code text".
    std::vector<std::string> errors;
    // One entry per delivered message, each holding the message's lines without line ends.
    std::vector<std::vector<std::string>> messages;
    // Copies taken when each part is stored, in the order the parts were stored.
    std::vector<TMIMEAttachment> stored;
    std::vector<std::size_t> storedIn; // the number of messages loaded before each part
    // Counter for attachment file names, shared by all components of a test.
    int parts = 0;
    int done = 0;
    // Decision returned by Client's OnMessageLoaded: Delete when set, Keep otherwise.
    bool deleteAll = false;
};

// Dovecot announces PIPELINING; through a relay that hides it, the client takes the lock-step road.

class Pop3PeerRoads : public Pop3Peer, public ::testing::WithParamInterface<Pop3Road> {
protected:
    // The relay of this test's road to the server.
    void Through(std::uint16_t serverPort)
    {
        // The relay is built with a default first option and the road's hidePipelining flag; a
        // port of 0 ends the test before any client is made.
        proxy = std::make_unique<DelayProxy>(serverPort, DelayProxy::Options{{}, GetParam().hidePipelining});
        ASSERT_NE(proxy->Port(), 0);
    }

    // The client's writes in the relay's connection number session against the commands it sent.
    void ExpectRoad(int session, int commands)
    {
        // Waiting until the relay has counted the given number of ended sessions makes LastSession
        // the finished transfer: 1 for the first client through it, 2 for the second.
        ASSERT_TRUE(RunEventsUntil([&] { return proxy->SessionsEnded() >= session; }));
        // With PIPELINING hidden the client writes each command alone, so writes equal commands;
        // when it is shown, commands written ahead share writes, so there must be fewer.
        if (GetParam().hidePipelining)
            EXPECT_EQ(proxy->LastSession().ClientWrites, commands);
        else
            EXPECT_LT(proxy->LastSession().ClientWrites, commands);
    }

    // Made by Through; ExpectRoad reads its session counts.
    std::unique_ptr<DelayProxy> proxy;
};

// One run per entry of kPop3Roads, named by its name field.
INSTANTIATE_TEST_SUITE_P(Pop3, Pop3PeerRoads, ::testing::ValuesIn(kPop3Roads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Pop3PeerRoads, DovecotUidlModeBringsEveryMessageAndItsPartsByteForByte)
{
    // Problem() is empty when the server started; any other text stops the test.
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    // The script writes the MIME fixtures under fx, among them the parts folder whose files are
    // compared byte for byte below; a non-zero exit stops the test.
    ASSERT_EQ(RunPython({QString(ZVK_TOOLS_DIR) + "/make_mime_fixtures.py", QString::fromStdString(Dir() + "fx")}), 0);
    dovecot.AddMessage("1.a", ReadFile(Dir() + "fx/mixed.eml"));
    dovecot.AddMessage("2.b", ReadFile(Dir() + "fx/single.eml"));
    // The body line begins with two dots; the test expects both back, so the byte-stuffing used on
    // the wire must be undone exactly once.
    dovecot.AddMessage("3.c", "From: c@example.org\r\nSubject: plain\r\n\r\n..dotted\r\ntext\r\n");
    // Only the first client goes through the relay; the second transfer connects straight to the
    // server.
    Through(dovecot.Port());
    auto m = Client(proxy->Port());
    Run(*m);
    // CAPA, USER, PASS, UIDL, three RETRs, QUIT.
    ExpectRoad(1, 8);
    // The streamed errors[0] is evaluated only when the expectation fails, that is when errors
    // holds something, so an empty vector is not indexed.
    EXPECT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(m->Transfer_OK);
    EXPECT_EQ(m->UIDL_List.size(), 3u);

    // Four parts come from mixed.eml and one from single.eml, in the order they were stored.
    ASSERT_EQ(stored.size(), 5u);
    const char* expected[] = {"mixed.1", "mixed.2", "mixed.3", "mixed.4", "single.1"};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::string original = ReadFile(Dir() + "fx/parts/" + expected[i]);
        EXPECT_EQ(ReadFile(stored[i].StoragePath), original) << expected[i];
        // Size must equal the byte count of the original file, not of its transfer encoding.
        EXPECT_EQ(stored[i].Size, static_cast<int>(original.size())) << expected[i];
    }
    EXPECT_EQ(stored[0].FileName, "random.bin");
    EXPECT_EQ(stored[1].FileName, "umlaut.txt");
    EXPECT_EQ(stored[4].ContentType, "image/png");
    // The text part stays in the message text, after its header and empty line.
    const auto& first = messages[0];
    EXPECT_NE(std::find(first.begin(), first.end(), "Plain text first part."), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "Subject: Fixture \xc3\xa9t\xc3\xa9 with parts"), first.end());
    // Lines are compared without their CR LF, and the dotted line keeps both its dots.
    EXPECT_EQ(messages[2], (std::vector<std::string>{"From: c@example.org", "Subject: plain", "", "..dotted", "text"}));

    // A second transfer finds nothing new, and the mail is still on the server.
    messages.clear();
    // Given the first transfer's list, every listed identifier is already known, so nothing is
    // retrieved and the list stays the same.
    auto again = Client(dovecot.Port());
    again->UIDL_List = m->UIDL_List;
    Run(*again);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(again->Transfer_OK);
    EXPECT_EQ(again->UIDL_List, m->UIDL_List);
    // The first client kept every message (deleteAll is false), so the server still holds all
    // three.
    EXPECT_EQ(dovecot.MessageCount(), 3);
}

// Mail from other programs in other charsets: the index fields and the
// stored header hold the characters in UTF-8, while the body keeps the bytes
// its charset labels, for the view to convert.
TEST_F(Pop3Peer, DovecotMailInOtherCharsetsKeepsItsCharactersInTheIndexAndItsBodyBytes)
{
    // For each fixture file the sender and subject as UTF-8, the charset its body is labelled
    // with, and the body lines as UTF-8. An empty charset means the stored body must already equal
    // those lines.
    const struct {
        const char* file;
        std::string from, subject, charset;
        std::vector<std::string> body; // UTF-8
    } cases[] = {
        {"iso-2022-jp",
         "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e <taro@example.jp>",
         "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe3\x81\x8a\xe7\x9f\xa5\xe3\x82\x89\xe3\x81\x9b",
         "ISO-2022-JP",
         {"\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82",
          "\xe6\x98\x8e\xe6\x97\xa5\xe3\x81\xae\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xaf\xe5\x8d\x81\xe6\x99\x82"
          "\xe3\x81\x8b\xe3\x82\x89\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82"}},
        {"shift_jis",
         "\xe4\xbd\x90\xe8\x97\xa4\xe8\x8a\xb1\xe5\xad\x90 <hanako@example.jp>",
         "\xe8\xa6\x8b\xe7\xa9\x8d\xe3\x82\x82\xe3\x82\x8a\xe3\x81\xae\xe4\xbb\xb6",
         "Shift_JIS",
         {"\xe3\x81\x8a\xe4\xb8\x96\xe8\xa9\xb1\xe3\x81\xab\xe3\x81\xaa\xe3\x81\xa3\xe3\x81\xa6\xe3\x81\x8a"
          "\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82",
          "\xe8\xa6\x8b\xe7\xa9\x8d\xe6\x9b\xb8\xe3\x82\x92\xe9\x80\x81\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99"
          "\xe3\x80\x82"}},
        {"ks_c_5601",
         "\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98 <chulsoo@example.kr>",
         "\xed\x9a\x8c\xec\x9d\x98 \xec\x95\x88\xeb\x82\xb4",
         "ks_c_5601-1987",
         {"\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94.",
          "\xed\x9a\x8c\xec\x9d\x98\xeb\x8a\x94 \xeb\x82\xb4\xec\x9d\xbc\xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4."}},
        {"koi8-r",
         "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2 <ivan@example.ru>",
         "\xd0\x92\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87\xd0\xb0 \xd0\xb7\xd0\xb0\xd0\xb2\xd1\x82\xd1\x80\xd0\xb0",
         "koi8-r",
         {"\xd0\x94\xd0\xbe\xd0\xb1\xd1\x80\xd1\x8b\xd0\xb9 \xd0\xb4\xd0\xb5\xd0\xbd\xd1\x8c!",
          "\xd0\x92\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87\xd0\xb0 \xd0\xb7\xd0\xb0\xd0\xb2\xd1\x82\xd1\x80\xd0\xb0 "
          "\xd0\xb2 \xd0\xb4\xd0\xb5\xd1\x81\xd1\x8f\xd1\x82\xd1\x8c."}},
        {"iso-8859-2",
         "\xc5\x81ukasz Kowalski <lukasz@example.pl>",
         "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84",
         "iso-8859-2",
         {"Dzie\xc5\x84 dobry,", "spotkanie jutro o \xc3\xb3smej."}},
        {"encoded-words-folded",
         "MySurvey.com Team <team@mysurvey.example>",
         "MySurvey.com: You have a survey",
         "",
         {"Please take part."}},
        // Windows mailers' characters beyond JIS X 0208.
        {"iso-2022-jp-extensions",
         "㈱山田商事 <info@yamada.example.jp>",
         "①会議の資料を送ります。",
         "ISO-2022-JP",
         {"①会議の資料を送ります。", "№12 ㈱山田商事 纊"}},
        // ISO-2022-JP with no encoded words: its ESC bytes are its text.
        {"iso-2022-jp-raw-header", "鈴木一郎 <ichiro@example.jp>", "日本語の件名", "ISO-2022-JP", {"本文です。"}},
        {"iso-8859-8-i", "דוד כהן <david@example.co.il>", "שלום עולם", "iso-8859-8-i", {"שלום, מה שלומך?"}},
        // Wide text is no text of lines until it is UTF-8: it is kept so.
        {"utf-16", "Windows User <user@example.com>", "UTF-16 text", "", {"こんにちは、世界。", "Test line two."}},
        {"utf-32-bom-unlabelled",
         "Wide Sender <wide@example.com>",
         "UTF-32 part",
         "",
         {"Grüße aus 東京", "zweite Zeile"}},
    };
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    int n = 0;
    // Messages are named 1.m, 2.m and so on in the order of the table.
    for (const auto& c : cases)
        dovecot.AddMessage(std::to_string(++n) + ".m",
                           ReadFile(std::string(ZVK_TEST_DATA) + "/charsets/" + c.file + ".eml"));
    auto m = Client(dovecot.Port());
    // Keyed by sender, so the check does not depend on the order the server lists the messages in.
    std::map<std::string, std::string> subjects; // by sender
    // This handler replaces the one Client set, so every message is kept whatever deleteAll is.
    m->OnMessageLoaded = [&](GetMail* g) {
        subjects[g->Msg_From] = g->Msg_Subject;
        messages.push_back(g->Msg_Text);
        return GetMailMessageDecision::Keep;
    };
    Run(*m);
    EXPECT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(messages.size(), std::size(cases));
    for (const auto& c : cases) {
        ASSERT_TRUE(subjects.count(c.from)) << c.file << ": no message from " << c.from;
        EXPECT_EQ(subjects[c.from], c.subject) << c.file;
        // The stored text is found by its first line, the From field in UTF-8; if the header were
        // left in its source charset no text would match.
        const auto text = std::find_if(messages.begin(), messages.end(),
                                       [&](const auto& t) { return t[0] == "From: " + c.from; });
        ASSERT_NE(text, messages.end()) << c.file << ": the stored header is not in UTF-8";
        EXPECT_NE(std::find(text->begin(), text->end(), "Subject: " + c.subject), text->end()) << c.file;
        // The first empty line ends the header; everything after it is the body.
        const auto blank = std::find(text->begin(), text->end(), std::string());
        ASSERT_NE(blank, text->end()) << c.file;
        std::vector<std::string> body(blank + 1, text->end());
        // For a labelled body the raw lines must differ from the UTF-8 ones, which shows they were
        // kept unconverted, and equal them once converted; a failed conversion gives an empty
        // vector, which then fails the comparison.
        if (!c.charset.empty()) {
            ASSERT_NE(body, c.body) << c.file << ": the body is kept in its own charset";
            body = CharsetLinesToUtf8(body, c.charset).value_or(std::vector<std::string>{});
        }
        EXPECT_EQ(body, c.body) << c.file;
    }
}

// Headers far past any real field's size: a subject of some hundred KB of
// folded words keeps no blank of its folds, and a header of ten thousand
// folded unclosed words is read at once, not decoded again at every fold.
TEST_F(Pop3Peer, DovecotHugeHeaderFieldsAreReadWhole)
{
    std::string longSubject, longField, unclosed;
    // Each piece is "part", its number, "-" and 60 x: piece 0 is 66 characters, piece 2999 is 69,
    // so longSubject is 3000 × 65 plus 10890 digits, 205890 characters.
    for (int i = 0; i < 3000; ++i) {
        const std::string piece = "part" + std::to_string(i) + "-" + std::string(60, 'x');
        longSubject += piece;
        // Every piece becomes its own Q encoded word on its own folded line; the blank between
        // adjacent encoded words is dropped in decoding, so the decoded subject is exactly
        // longSubject.
        longField += (i ? "\r\n =?UTF-8?Q?" : "=?UTF-8?Q?") + piece + "?=";
    }
    // The words are never closed with "?=", so they cannot be decoded and stay as text; only the
    // first is on the Subject line itself.
    for (int i = 0; i < 10000; ++i)
        unclosed += (i ? "\r\n =?utf-8?q?unclosed" : "=?utf-8?q?unclosed");
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    dovecot.AddMessage("1.m", "From: a@example.org\r\nSubject: " + longField + "\r\n\r\nbody\r\n");
    dovecot.AddMessage("2.m", "From: b@example.org\r\nSubject: " + unclosed + "\r\n\r\nbody\r\n");
    auto m = Client(dovecot.Port());
    std::vector<std::string> indexSubjects;
    m->OnMessageLoaded = [&](GetMail* g) {
        indexSubjects.push_back(g->Msg_Subject);
        messages.push_back(g->Msg_Text);
        return GetMailMessageDecision::Keep;
    };
    Run(*m);
    EXPECT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(messages.size(), 2u);
    // The stored header carries the whole decoded subject on one line, unfolded.
    EXPECT_EQ(messages[0][1], "Subject: " + longSubject);
    // The index's subject may be shorter than the stored one, but it must be a leading part of it
    // and more than 50000 characters long.
    EXPECT_EQ(longSubject.compare(0, indexSubjects[0].size(), indexSubjects[0]), 0)
        << "the index's subject is no beginning of the subject";
    EXPECT_GT(indexSubjects[0].size(), 50000u);
    // Undecodable words stay as written, and the folds between them become single blanks.
    EXPECT_TRUE(indexSubjects[1].starts_with("=?utf-8?q?unclosed =?utf-8?q?unclosed "));
    EXPECT_GT(indexSubjects[1].size(), 50000u);
    // In the stored text the unclosed subject keeps its 9999 continuation lines, each beginning
    // with its fold's blank.
    EXPECT_EQ(std::count(messages[1].begin(), messages[1].end(), " =?utf-8?q?unclosed"), 9999);
}

TEST_P(Pop3PeerRoads, DovecotDeleteAndPreviewSkip)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    for (int i = 1; i <= 3; ++i)
        dovecot.AddMessage(std::to_string(i) + ".m", "Subject: m" + std::to_string(i) + "\r\n\r\nbody\r\n");
    Through(dovecot.Port());

    // First session through the relay; the headers of every message are offered before anything is
    // retrieved.
    auto preview = Client(proxy->Port());
    options[preview.get()].Opt_Preview = true;
    int offered = 0;
    // Only m2 is retrieved; the other two are skipped and stay on the server.
    preview->OnHeadersLoaded = [&](GetMail* g) {
        ++offered;
        return g->Msg_Subject != "m2" ? GetMailHeaderDecision::Skip : GetMailHeaderDecision::Retrieve;
    };
    Run(*preview);
    EXPECT_EQ(offered, 3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][0], "Subject: m2");

    // Set after the preview transfer, so only the second client's messages are deleted.
    deleteAll = true;
    messages.clear();
    auto del = Client(proxy->Port());
    // The first group's deletions go while the third message is still to come.
    options[del.get()].Commit_Group_Size = 2;
    // Second session through the relay, which ExpectRoad(2, ...) waits for.
    Run(*del);
    // CAPA, USER, PASS, UIDL, three RETRs, three DELEs, QUIT.
    ExpectRoad(2, 11);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(errors.empty());
    // Every deletion reached the server, so the mailbox is empty.
    EXPECT_EQ(dovecot.MessageCount(), 0);
}

TEST_F(Pop3Peer, DovecotWrongPasswordIsAccessDenied)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    // Same account, wrong password, straight to the server.
    auto m = Client(dovecot.Port(), "wrong");
    Run(*m);
    ASSERT_EQ(errors.size(), 1u);
    // Dovecot's own reason, with its RFC 2449 code, goes with it.
    EXPECT_EQ(errors[0].rfind("19 Access Denied: -ERR [AUTH] ", 0), 0u) << errors[0];
    // One error and one OnDone for the whole failed transfer.
    EXPECT_EQ(done, 1);
}

TEST_F(Pop3Peer, ClosedPortIsRefused)
{
    // A free port with nothing listening, so the connection is refused.
    auto m = Client(FreeLocalPort());
    Run(*m);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "12 Connection Refused");
}

// Greeting, CAPA answered with -ERR (so the client works in lock-step), then USER and PASS
// accepted. It has no enclosing brackets: users wrap it with "[" and append further steps after a
// comma.
const char* kLogin =
    R"(["send", "+OK hi\r\n"], ["expect", "CAPA"], ["send", "-ERR\r\n"], ["expect"], ["send", "+OK\r\n"], ["expect"],
    ["send", "+OK in\r\n"], ["expect"])";

TEST_F(Pop3Peer, StatModeServerWithoutUidl)
{
    // UIDL is refused, so the client counts with STAT (2 messages) and fetches both; the first
    // reply tells its octet count and the second tells none.
    ScriptedServer s(std::string("[") + kLogin + R"(, ["send", "-ERR no\r\n"], ["expect"], ["send", "+OK 2 40\r\n"],
        ["expect"], ["send", "+OK 5 octets\r\nSubject: one\r\n\r\na\r\n.\r\n"],
        ["expect"], ["send", "+OK\r\nSubject: two\r\n\r\nb\r\n.\r\n"], ["expect"], ["send", "+OK bye\r\n"], ["close"]])");
    ASSERT_TRUE(s.Started());
    auto m = Client(s.Port());
    Run(*m);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1][0], "Subject: two");
    EXPECT_TRUE(m->Transfer_OK);
}

// A scripted server, the first error the client must report, and how many messages it must deliver
// before it.
struct HostileCase {
    const char* name;
    std::string script;
    std::string error;
    std::size_t delivered;
};

class HostilePop3 : public Pop3Peer, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePop3, EndsWithItsErrorAndOneDone)
{
    // Started() false means the scripted server never listened; the test stops there.
    ScriptedServer s(GetParam().script);
    ASSERT_TRUE(s.Started());
    auto m = Client(s.Port());
    // Silences are timed by the reply allowance alone.
    options[m.get()].TimeoutConnect = 0;
    // 800 ms is the longest silence allowed before a timeout, keeping the stalling cases short.
    m->SetReplyAllowance(std::chrono::milliseconds(800));
    Run(*m);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], GetParam().error);
    EXPECT_EQ(messages.size(), GetParam().delivered);
    // The predicate is never true, so this only lets events run for the given span; a late second
    // OnDone would be counted before the check.
    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(done, 1);
}

// Login, then a UIDL listing of two messages; it ends in an open list with a trailing comma, so
// each case appends its own steps.
const std::string kListed = std::string("[") + kLogin + R"(, ["send", "+OK\r\n1 a\r\n2 b\r\n.\r\n"], ["expect"], )";

// A non-POP3 greeting, a refused greeting, a stall inside message 2 after flooded text, a close
// and a reset partway through a message, and silences after login and within the greeting; each
// expects its own error code and the messages delivered before it.
INSTANTIATE_TEST_SUITE_P(
    Pop3, HostilePop3,
    ::testing::Values(
        HostileCase{"garbage_greeting", R"([["send", "HTTP/1.0 400 Bad\r\n\r\n"], ["close"]])",
                    "13 The server sent \"HTTP/1.0 400 Bad\" where a POP3 status line (+OK or -ERR) was due", 0},
        HostileCase{"negative_greeting", R"([["send", "-ERR busy\r\n"]])", "19 Access Denied: -ERR busy", 0},
        HostileCase{
            "stall_inside_a_message",
            kListed +
                R"(["send", "+OK\r\nSubject: x\r\n\r\nbody\r\n.\r\n"], ["expect"], ["send", "+OK\r\nSubject: y\r\n\r\npart"], ["flood", 40, ")" +
                std::string(32768, 'x') + R"("], ["sleep", 10]])",
            "8 Connection timed out", 1},
        HostileCase{
            "close_during_retr",
            kListed +
                R"(["send", "+OK\r\nSubject: x\r\n\r\nbody\r\n.\r\n"], ["expect"], ["send", "+OK\r\nSubject: y\r\n\r\npart"], ["close"]])",
            "17 Prematurely Disconnected", 1},
        HostileCase{"reset_during_retr", kListed + R"(["send", "+OK\r\nSubject: y\r\n"], ["sleep", 0.2], ["reset"]])",
                    "7 Connection reset by remote side", 0},
        HostileCase{"silence_after_login", std::string("[") + kLogin + R"(, ["sleep", 10]])", "8 Connection timed out",
                    0},
        HostileCase{"partial_reply_then_silence", R"([["send", "+OK hel"], ["sleep", 10]])", "8 Connection timed out",
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pop3Peer, NulBytesAreKeptAsData)
{
    // Message 1 has NUL bytes in its header and body; message 2 has an empty body.
    ScriptedServer s(
        kListed +
        R"(["send", "+OK\r\nSubject: a\u0000b\r\n\r\nx\u0000y\r\n.\r\n"], ["expect"], ["send", "+OK\r\nSubject: 2\r\n\r\n.\r\n"], ["expect"], ["send", "+OK\r\n"], ["close"]])");
    ASSERT_TRUE(s.Started());
    auto m = Client(s.Port());
    Run(*m);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(messages.size(), 2u);
    // Each NUL reaches the stored text as a blank, and the text after it on the same line is kept.
    EXPECT_EQ(messages[0], (std::vector<std::string>{"Subject: a b", "", "x y"}));
}

TEST_F(Pop3Peer, ASlowServersMessagesAreCommittedAndDeletedWithoutWaitingForAFullGroup)
{
    // Each message takes longer than a group may stay open: each is its own
    // group, committed and deleted before the next is fetched.
    std::string script = std::string("[") + kLogin + R"(, ["send", "+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n"])";
    // The server waits for RETR n, sleeps 0.15 before replying, and then expects DELE n before the
    // next RETR, so the script only goes on if each message is deleted before the next is asked
    // for.
    for (const std::string n : {"1", "2", "3"})
        script += R"(, ["expect", "RETR )" + n + R"("], ["sleep", 0.15], ["send", "+OK\r\nSubject: )" + n +
                  R"(\r\n\r\nbody\r\n.\r\n"], ["expect", "DELE )" + n + R"("], ["send", "+OK\r\n"])";
    ScriptedServer s(script + R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
    ASSERT_TRUE(s.Started());
    auto m = Client(s.Port());
    deleteAll = true;
    // 100 ms is shorter than the 0.15 delay of every reply, so each group closes on time after its
    // single message.
    options[m.get()].Commit_Group_Time = std::chrono::milliseconds(100);
    std::vector<std::vector<std::string>> groups;
    // Records the identifiers of each committed group; the expectation is one group per message.
    m->OnCommitGroup = [&](GetMail*, const std::vector<std::string>& ids) { groups.push_back(ids); };
    Run(*m);
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}}));
    EXPECT_TRUE(m->Transfer_OK);
}

TEST_F(Pop3Peer, AGroupThatCannotBeCommittedIsNotKnownAsFetched)
{
    // Both messages are sent, then the script waits for a command and gives no further reply.
    ScriptedServer s(
        kListed +
        R"(["send", "+OK\r\nSubject: 1\r\n\r\na\r\n.\r\n"], ["expect"], ["send", "+OK\r\nSubject: 2\r\n\r\nb\r\n.\r\n"], ["expect"]])");
    ASSERT_TRUE(s.Started());
    auto m = Client(s.Port());
    // Committing throws, so the error text must carry the exception's message, and neither
    // identifier may be taken as fetched.
    m->OnCommitGroup = [](GetMail*, const std::vector<std::string>&) { throw std::runtime_error("the disk is full"); };
    Run(*m);
    EXPECT_EQ(messages.size(), 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the disk is full"), std::string::npos) << errors[0];
    // The list the owner saves at the end holds neither: both come again.
    EXPECT_EQ(m->UIDL_List, std::vector<std::string>{});
}

using Lines = std::vector<std::string>;

// What a fixture of tests/data/mime must give: its text below the header as
// UTF-8, and each part's file name and bytes.
struct ReceivedCase {
    // File name under the mime test data folder.
    const char* file;
    std::string charset; // what the stored header names for the kept text
    // Body lines after the header, each as UTF-8 once converted with charset.
    Lines text;
    // Each stored part's file name and bytes, in storing order; an empty name is a part stored
    // without one.
    std::vector<std::pair<std::string, std::string>> parts;
};

// Messages are added to the server in this order, and their index in this table is the index
// matched against storedIn.
const ReceivedCase kReceived[] = {
    {"base64-text-euc-kr.eml", "euc-kr", {"안녕하세요, 반갑습니다.", "두 번째 줄입니다."}, {}},
    // The first text part of a multipart message is kept as UTF-8.
    {"base64-first-part-koi8-r.eml",
     "",
     {"Привет, мир!", "Вторая строка текста, довольно длинная, чтобы base64 разрезал её посередине."},
     {{"report.bin",
       [] {
           // Every byte value from 0 to 255 in order, the expected contents of report.bin.
           std::string all;
           for (int i = 0; i < 256; ++i)
               all.push_back(static_cast<char>(i));
           return all;
       }()}}},
    {"iso-2022-jp-text.eml", "ISO-2022-JP", {"こんにちは、世界。", "二行目です。"}, {}},
    {"part-header-not-ended.eml",
     "",
     {"See the archive."},
     {{"a.zip", std::string("PK\x03\x04 not really a zip \0\x01\x02", 25)}}},
    {"part-without-header.eml",
     "",
     {"first line of the text", "second line"},
     {{"notes.txt", "note one"}, {"", "headerless attachment text"}}},
    {"top-header-not-ended.eml", "", {"plain words"}, {{"", "<p>html words</p>"}}},
    {"empty-inner-multipart.eml", "", {"hello"}, {{"", "<b>x</b>"}, {"doc.pdf", "%PDF-1.4 tiny"}}},
    {"rfc2231-names.eml",
     "",
     {"four files"},
     {{"na\xc3\xafve.txt", "one"}, {"日本語.txt", "two"}, {"При.bin", "three"}, {"passwd", "four"}}},
    {"degenerate-boundaries.eml", "", {}, {{"real.txt", "real text --d-- inline\r\n---d"}}},
    {"bare-cr-lines.eml", "", {"one", "two", "three", "four", "five", "six", "seven", "eight"}, {}},
    {"koi8-r-multipart.eml", "", {"Привет из КОИ-8."}, {{"r.csv", "1"}}},
    // A multipart body without one delimiter of its boundary is the message's text.
    {"boundary-never-delimits.eml",
     "",
     {"------=_Part_17", "Content-Type: text/plain; charset=us-ascii", "",
      "The body uses a shorter boundary than its header declares.", "------=_Part_17--"},
     {}},
    {"boundary-folded-apart.eml",
     "",
     {"--=_split_here", "Content-Type: text/plain", "", "Folded boundary text.", "--=_split_here--"},
     {}},
    {"text-after-boundary.eml",
     "",
     {"--b1 this is no delimiter", "Content-Type: text/plain", "", "Words after a line that is no delimiter.",
      "--b1-- nor this"},
     {}},
    {"inner-multipart-never-opens.eml",
     "",
     {"Text of an alternative whose boundary never comes."},
     {{"data.bin", std::string("\0\1\2\3", 4)}}},
    {"base64-after-padding.eml",
     "",
     {"Padded text."},
     {{"pad.bin",
       [] {
           // The 40 byte values 0 to 39, the expected contents of pad.bin.
           std::string all;
           for (int i = 0; i < 40; ++i)
               all.push_back(static_cast<char>(i));
           return all;
       }()}}},
    {"boundary-rfc2231.eml", "", {"Extended boundary text."}, {{"t.csv", "a,b"}}},
    {"indented-delimiter.eml", "", {"Quoted in a reply:", " --ind", "still the same part"}, {{"x.csv", "1,2"}}},
    {"top-header-bom.eml", "utf-8", {"Text below a header that starts with a byte-order mark."}, {}},
    {"top-header-unindented-fold.eml", "", {"Text of a header with an unindented fold."}, {{"f.bin", "\1\2\3"}}},
};

TEST_F(Pop3Peer, MailOfOtherProgramsIsReadWholeThroughDovecot)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    int n = 0;
    // Messages are named 1.fx, 2.fx and so on in table order.
    for (const ReceivedCase& c : kReceived)
        dovecot.AddMessage(std::to_string(++n) + ".fx", ReadFile(std::string(ZVK_TEST_DATA) + "/mime/" + c.file));
    auto m = Client(dovecot.Port());
    Run(*m);
    EXPECT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(messages.size(), std::size(kReceived));
    // Dovecot lists them in the order they were put in.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const ReceivedCase& c = kReceived[i];
        const Lines& text = messages[i];
        const auto empty = std::find(text.begin(), text.end(), std::string());
        ASSERT_NE(empty, text.end()) << c.file;
        // StoredTextCharset reads, from the stored header, the charset named for the kept text; an
        // empty expected value is a case with no such name.
        EXPECT_EQ(StoredTextCharset(text), c.charset) << c.file;
        Lines shown;
        for (auto it = empty + 1; it != text.end(); ++it)
            shown.push_back(CharsetToUtf8(*it, c.charset).value_or(*it));
        EXPECT_EQ(shown, c.text) << c.file;
        std::vector<std::pair<std::string, std::string>> parts;
        // The parts of message i are the stored parts whose storedIn value is i.
        for (std::size_t p = 0; p < stored.size(); ++p)
            if (storedIn[p] == i)
                parts.emplace_back(stored[p].FileName, ReadFile(stored[p].StoragePath));
        EXPECT_EQ(parts, c.parts) << c.file;
    }
}

} // namespace
