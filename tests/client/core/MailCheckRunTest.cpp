// The mail check run without a window: two accounts against scripted POP3
// servers, its questions answered in-process.
#include "client/core/MailCheckRun.h"
#include "LocalPeers.h"
#include "platform/Charsets.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchEnvironment.h"
#include "transport/StoredTextCharset.h"

#include <QTimer>
#include <algorithm>
#include <cctype>
#include <climits>
#include <dlfcn.h>
#include <filesystem>
#include <optional>

namespace {

using Strings = std::vector<std::string>;

// The files this process syncs, in order, while recording is on.
bool recordingSyncs = false;
// Filled by RecordSync with base file names, one per sync call, in call order.
Strings syncedFiles;

// Turns a descriptor into the base name of its file by reading the /proc/self/fd link. readlink
// does not add a terminator, so the buffer keeps one byte spare and the string takes the returned
// length; a failed readlink (-1) records an empty name. With no slash in the path, rfind gives
// npos and npos + 1 wraps to 0, so the whole path is kept.
void RecordSync(int fd)
{
    if (!recordingSyncs)
        return;
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    const std::string p(path, n > 0 ? std::size_t(n) : 0);
    syncedFiles.push_back(p.substr(p.rfind('/') + 1));
}

} // namespace

// Every sync of the code under test passes here on its way to the C library.
extern "C" int fsync(int fd)
{
    RecordSync(fd);
    // The next fsync in lookup order (the C library's) is found once, on the first call, and kept
    // in the static.
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    // Wrapped like fsync, so a sync is recorded whichever of the two calls the store makes.
    RecordSync(fd);
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    return next(fd);
}

namespace {

// Records what the run shows and asks, in order, and answers at once.
class RecordingHost : public MailCheckHost {
public:
    // Set by Check before Start, since AccountStarts and ShowAccountEnd read the run through it.
    MailCheckRun* run = nullptr;
    // One short text per step the run shows or asks; the tests compare the whole sequence.
    Strings events;
    std::string password;
    // The identifiers of each committed group, in commit order, across every account of the check.
    std::vector<Strings> commits;
    // Called as each message starts (its bar at 0), with its number in the check.
    std::function<void(int)> onMessage;
    // Counts message starts over the whole check; tests that run several rows reset it between
    // rows.
    int messages = 0;

    // Called while the line is dialled, before the run goes on.
    std::function<void()> whileDialling;
    // Answers synchronously: the hook runs while "dial" is the last event, then the run goes on
    // within this call.
    void Dial(std::function<void()> then) override
    {
        events.push_back("dial");
        if (whileDialling)
            whileDialling();
        then();
    }
    // The line settles in a later event, as a dialled one does.
    bool settleLater = false;
    // With settleLater, the continuation waits 50 ms on a Qt timer. The run must therefore keep
    // going from a later event, and "settled" appearing before "filters" shows the filters wait
    // for it.
    void HangUp(std::function<void()> then) override
    {
        events.push_back("hang up");
        if (!settleLater)
            return then();
        QTimer::singleShot(50, [this, then = std::move(then)] {
            events.push_back("settled");
            then();
        });
    }
    bool AccountMayRun() override { return true; }
    bool ending = false;
    bool Ending() const override { return ending; }
    void AccountStarts(const TMailAccount& account) override
    {
        events.push_back("start " + account.UserID);
        // Wraps the transfer's OnCommitGroup at each account's start. The original handler is
        // called first, so the identifier list is already updated when the group is recorded.
        GetMail& mail = *run->Transfer();
        // The groups as they are committed, with the account's list as it stands right after each.
        mail.OnCommitGroup = [this, commit = mail.OnCommitGroup](GetMail* g, const Strings& ids) {
            commit(g, ids);
            commits.push_back(ids);
        };
    }
    void ShowStatus(const char*, const std::string&) override {}
    void ShowSubject(const std::string&) override {}
    // A 0 marks the start of a message's progress bar, so this counts messages and calls onMessage
    // with the running number, starting at 1.
    void ShowProgress(int percent) override
    {
        if (percent == 0 && onMessage)
            onMessage(++messages);
    }
    void ShowMessagesLeft(int) override {}
    void AskPassword(std::function<void(std::optional<std::string>)> answer) override
    {
        events.push_back("password");
        // The answer always carries a value, so the question is never cancelled here.
        answer(password);
    }
    void ShowError(const std::string& text) override { events.push_back("error " + text); }
    void ShowTransferError(const std::string& text, const std::string& caption) override
    {
        events.push_back("box " + caption);
        transferErrorText = text;
    }
    std::string transferErrorText;
    void ShowRefused(const std::string& text) override
    {
        events.push_back("refused box");
        refusedText = text;
    }
    void AccountEnded(const MailCheckAccountEnd& end, std::function<void()> then) override
    {
        // Builds "end", then " stored", " failed: <reason>" and " ok" as each applies, e.g. "end
        // stored ok" for an account that stored mail and finished its transfer.
        events.push_back("end" + std::string(end.Stored ? " stored" : "") +
                         (end.Failure.empty() ? "" : " failed: " + end.Failure) + (end.TransferOK ? " ok" : ""));
        then();
    }
    // Raised when the first account's end is shown; none when empty.
    std::string showingError;
    void ShowAccountEnd(const MailCheckAccountEnd&) override
    {
        // Throwing here stands for a failure to show the first account's new mail; the run turns
        // it into the outcome's Reason.
        if (run->AccountIndex() == 0 && !showingError.empty())
            throw std::runtime_error(showingError);
    }
    void RunFilters(std::function<void()> then) override
    {
        events.push_back("filters");
        then();
    }

    std::string refusedText;
};

// A scripted POP3 server's log-in.
std::string Login(const std::string& user, const std::string& password)
{
    // Each step either sends a reply or expects a command from the client. CAPA is refused with
    // -ERR, and the script then expects USER and PASS with the given values.
    return R"(["send", "+OK ready\r\n"], ["expect", "CAPA"], ["send", "-ERR\r\n"], ["expect", "USER )" + user +
           R"("], ["send", "+OK\r\n"], ["expect", "PASS )" + password + R"("], ["send", "+OK\r\n"])";
}

// RETR n answered with a message of this subject and sender.
std::string Retr(int n, const std::string& subject, const std::string& from = "Ann Sender <ann@example.org>")
{
    // The raw literal keeps \r\n as escapes in the script text. The reply holds a From and a
    // Subject header, an empty line, one body line and the terminating dot line.
    return R"(, ["expect", "RETR )" + std::to_string(n) + R"("], ["send", "+OK\r\nFrom: )" + from + R"(\r\nSubject: )" +
           subject + R"(\r\n\r\nbody of )" + subject + R"(\r\n.\r\n"])";
}

// Appends a step that expects the command and answers it with a bare +OK.
std::string Ok(const std::string& command) { return R"(, ["expect", ")" + command + R"("], ["send", "+OK\r\n"])"; }

class MailCheckRunTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // The mailbox directory has to exist before the store is pointed at it.
        std::filesystem::create_directories(ProgramDir() + "mailbox/");
        box.SetIniFile(BuildSettingsKey());
        // m0 takes received mail, and Unread reads its count under "m0".
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        attachments.Loaded();
        book.SetDirectory(ProgramDir());
    }

    // Runs the check over accounts to its end.
    RunOutcome Check(const std::vector<TMailAccount>& accounts, const MailCheckChoices& choices)
    {
        // A new run per call; host.run is pointed at it before Start because the host's callbacks
        // use it.
        run = std::make_unique<MailCheckRun>(host, accounts, choices, box, attachments, book);
        host.run = run.get();
        std::optional<RunOutcome> outcome;
        int finished = 0;
        run->OnFinished = [&](const RunOutcome& o) {
            outcome = o;
            ++finished;
        };
        run->Start();
        // Qt events are processed until OnFinished has reported, for at most 60 seconds.
        EXPECT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }, 60000)) << "the check did not end";
        // Once only, also when nothing more happens for a while.
        RunEventsUntil([] { return false; }, 200);
        EXPECT_EQ(finished, 1);
        // If the check never reported, a failed outcome stands in so the test can go on to its
        // other checks.
        return outcome.value_or(RunOutcome::Failed("did not end"));
    }

    Strings Subjects()
    {
        // Mailbox 1 is where every test here reads received mail.
        box.SetCurrentMailBoxNumber(1);
        Strings out;
        for (int i = 1; i <= box.CurrentMailBoxMessages(); ++i) {
            box.SetMsg_Number(i);
            out.push_back(box.Msg_Subject);
        }
        return out;
    }

    std::string List(const char* file) { return ReadFile(ProgramDir() + "mailbox/" + file); }
    std::int32_t Unread() { return TWinRegistry(BuildSettingsKey()).ReadInteger("UnreadMessages", "m0", 0); }
    Strings Events(const char* prefix)
    {
        Strings out;
        for (const auto& e : host.events)
            if (e.rfind(prefix, 0) == 0 || std::string(prefix).empty())
                out.push_back(e);
        return out;
    }

    TNMailBox box;
    TAttachmentManager attachments;
    TAddressBook book;
    RecordingHost host;
    std::unique_ptr<MailCheckRun> run;
};

} // namespace

TEST_F(MailCheckRunTest, TwoAccountsWithAKilledARefusedAndSeveralCommitGroupsThenTheFilters)
{
    // Ann's: a killed message, one too large to read, three to store, in groups of two, deleted after each group.
    const std::string flood = std::string(1022, 'x') + "\\r\\n";
    ScriptedServer ann(
        "[" + Login("ann", "secret") +
        R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 uid-k\r\n2 uid-big\r\n3 uid-3\r\n4 uid-4\r\n5 uid-5\r\n.\r\n"])" +
        Retr(1, "garbage offer") +
        R"(, ["expect", "RETR 2"], ["send", "+OK\r\nFrom: big@example.org\r\nSubject: big\r\n\r\n"], ["flood", 66000, ")" +
        flood + R"("], ["send", ".\r\n"])" + Retr(3, "three") + Ok("DELE 1") + Ok("DELE 3") + Retr(4, "four") +
        Retr(5, "five") + Ok("DELE 4") + Ok("DELE 5") + R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
    // Bob's, whose password is asked for: two messages, kept on the server.
    ScriptedServer bob(
        "[" + Login("bob", "typed") + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 b-1\r\n2 b-2\r\n.\r\n"])" +
        Retr(1, "b one", "Bob Sender <bob@example.org>") + Retr(2, "b two", "Bob Sender <bob@example.org>") +
        R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
    ASSERT_TRUE(ann.Started() && bob.Started());
    // The entry matches the Subject of message 1, so that message is killed and not stored.
    WriteFile(ProgramDir() + "mailbox/KillFile", "garbage offer\r\n");
    host.password = "typed";
    MailCheckChoices choices;
    choices.UseKillFile = true;
    choices.AutoAddAddress = true;
    choices.UseFilters = true;
    choices.CommitGroupSize = 2;
    host.settleLater = true;

    // The third field decides whether messages are deleted after their group (Ann's yes, Bob's
    // no). Bob's empty password is what makes the run ask for it.
    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", true, "secret", "ann", ann.Port()},
                                      {"127.0.0.1", "uidl2.lst", false, "", "bob", bob.Port()}},
                                     choices);

    EXPECT_TRUE(outcome.Completed) << outcome.Reason;
    // The line is dialled once for both accounts and hung up once after the last one. The filters
    // run only after the hang-up has settled.
    EXPECT_EQ(host.events, (Strings{"dial", "start ann", "refused box", "end stored ok", "start bob", "password",
                                    "end stored ok", "hang up", "settled", "filters"}));
    for (const char* part : {"From: big@example.org", "Subject: big", "larger than 67108864 bytes"})
        EXPECT_NE(host.refusedText.find(part), std::string::npos) << host.refusedText;
    // The killed message joined its group (so it is deleted with it), the refused one none.
    EXPECT_EQ(host.commits, (std::vector<Strings>{{"uid-k", "uid-3"}, {"uid-4", "uid-5"}, {"b-1", "b-2"}}));
    // Only the five stored messages are in the mailbox; the killed and the refused ones are not.
    EXPECT_EQ(Subjects(), (Strings{"three", "four", "five", "b one", "b two"}));
    EXPECT_EQ(Unread(), 5);
    EXPECT_EQ(List("uidl.lst"), "uid-k\r\nuid-3\r\nuid-4\r\nuid-5\r\n");
    // The refused identifier is kept apart from the account's list, so uid-big is not in uidl.lst.
    EXPECT_EQ(List("uidl-refused.lst"), "uid-big\r\n");
    EXPECT_EQ(List("uidl2.lst"), "b-1\r\nb-2\r\n");
    // Ann sent four stored messages and Bob two, yet each becomes one address book entry.
    EXPECT_EQ(book.NumEntries(), 2) << "each sender once";
    EXPECT_TRUE(run->NewMailArrived());
}

TEST_F(MailCheckRunTest, AStopMidMessageRecordsWhatWasStoredAndEndsTheAccountOrTheWholeCheck)
{
    struct Row {
        const char* name;
        bool wholeCheck; // a termination signal rather than the account's Stop button
        // With ending set, the account's Stop stops the whole check, like a signal does.
        bool ending;     // the program is ending when the Stop button is pressed (its dialog closed as Stop)
        // Pressed from the dialog, outside the component's events; then whether
        // the account has ended when the press returns.
        bool fromDialog, endsAtOnce;
        Strings events;
    };
    // On a plain Stop, Ann's account ends without " ok", Bob's account still runs, and the filters
    // still run after the hang-up.
    const Strings wholeCheck{"dial", "start ann", "end stored", "start bob", "end ok", "hang up", "filters"};
    const Row rows[] = {
        {"stop-button", false, false, false, false, wholeCheck},
        {"stop-button-from-the-dialog-a-step-later", false, false, true, false, wholeCheck},
        {"signal", true, false, false, false, {"dial", "start ann", "end stored"}},
        {"stop-button-as-the-program-ends-at-once", false, true, true, true, {"dial", "start ann", "end stored"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture lives across the rows, so Ann's list is removed to let s-1 be fetched again
        // in each row.
        std::filesystem::remove(ProgramDir() + "mailbox/uidl.lst");
        host.events.clear();
        host.messages = 0;
        host.ending = false;
        // The second message never comes to its end; nothing after it is asked for.
        ScriptedServer ann("[" + Login("ann", "secret") +
                           R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 s-1\r\n2 s-2\r\n.\r\n"])" + Retr(1, "first") +
                           R"(, ["expect", "RETR 2"], ["send", "+OK 24 octets\r\nSubject: sec"], ["sleep", 5]])");
        ScriptedServer bob(
            "[" + Login("bob", "bobpw") +
            R"(, ["expect", "UIDL"], ["send", "+OK\r\n.\r\n"], ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
        ASSERT_TRUE(ann.Started() && bob.Started());
        std::optional<bool> endedAtOnce;
        // Sets ending before stopping, since the run reads Ending() while it handles the stop. A
        // press from the dialog then notes whether "end" is already the last event when the press
        // returns.
        const auto press = [&] {
            host.ending = row.ending;
            if (row.wholeCheck)
                run->Stop();
            else
                run->StopAccount();
            if (row.fromDialog)
                endedAtOnce = host.events.back().rfind("end", 0) == 0;
        };
        host.onMessage = [&](int n) {
            if (n != 2)
                return;
            // A zero-delay timer puts the press in a later event, outside the run's ShowProgress
            // call.
            if (row.fromDialog)
                QTimer::singleShot(0, press);
            else
                press();
        };
        MailCheckChoices choices;
        choices.UseFilters = true;
        choices.CommitGroupSize = 10;
        // Counted beforehand because stored mail stays in the mailbox across rows.
        const std::size_t before = Subjects().size();

        const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", true, "secret", "ann", ann.Port()},
                                          {"127.0.0.1", "uidl2.lst", false, "bobpw", "bob", bob.Port()}},
                                         choices);

        const bool stopped = row.wholeCheck || row.ending;
        // A whole-check stop is reported as stopped, not completed; a plain account stop lets the
        // check complete.
        EXPECT_EQ(outcome.Completed, !stopped) << outcome.Reason;
        EXPECT_EQ(outcome.Stopped, stopped) << outcome.Reason;
        EXPECT_EQ(host.events, row.events);
        if (row.fromDialog) {
            EXPECT_EQ(endedAtOnce, std::optional<bool>(row.endsAtOnce));
        }
        // The first message is stored and recorded; its deletion is left to the next check.
        EXPECT_EQ(Subjects().size(), before + 1);
        EXPECT_EQ(Subjects().back(), "first");
        EXPECT_EQ(List("uidl.lst"), "s-1\r\n");
        host.onMessage = nullptr;
    }
}

TEST_F(MailCheckRunTest, AnAccountWhoseNewMailCannotBeShownEndsTheCheckAfterTheHangUpWithItsError)
{
    ScriptedServer ann("[" + Login("ann", "secret") + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 e-1\r\n.\r\n"])" +
                       Retr(1, "one") + R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
    ASSERT_TRUE(ann.Started());
    host.showingError = "The index of Messages Received is damaged";
    host.settleLater = true;
    MailCheckChoices choices;
    choices.UseFilters = true;

    // Bob's account is never reached: its port is never asked for.
    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", false, "secret", "ann", ann.Port()},
                                      {"127.0.0.1", "uidl2.lst", false, "bobpw", "bob", 1}},
                                     choices);

    // The account's own end was stored and ok, yet the check fails with the text thrown from
    // ShowAccountEnd. It still hangs up and waits for the line to settle, and it never runs the
    // filters.
    EXPECT_TRUE(outcome.Failure());
    EXPECT_EQ(outcome.Reason, host.showingError);
    EXPECT_EQ(host.events, (Strings{"dial", "start ann", "end stored ok", "hang up", "settled"}));
    // Failing to show the new mail does not undo storing it.
    EXPECT_EQ(Subjects(), Strings{"one"}) << "what was stored stays";
}

TEST_F(MailCheckRunTest, TheProgramsEndAskedWhileDiallingReachesNoAccount)
{
    // The program starts ending before any account has begun.
    host.whileDialling = [this] { host.ending = true; };
    // FreeLocalPort gives a port nothing listens on, so any attempt to reach the account would
    // fail the check.
    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", false, "secret", "ann", FreeLocalPort()}}, {});
    EXPECT_FALSE(outcome.Failure()) << outcome.Reason;
    // No account starts, but the dialled line is still hung up.
    EXPECT_EQ(host.events, (Strings{"dial", "hang up"}));
}

TEST_F(MailCheckRunTest, TheIdentifierListOverrideFetchesKnownMessagesAgain)
{
    struct Row {
        const char* name;
        bool overrideList;
        std::string script; // after the log-in and the listing
        Strings subjects;
    };
    const std::string quit = R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])";
    const Row rows[] = {
        {"list-kept", false, quit, {}},
        {"list-overridden", true, Retr(1, "known") + quit, {"known"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with o-1 already recorded as fetched.
        WriteFile(ProgramDir() + "mailbox/uidl.lst", "o-1\r\n");
        host.events.clear();
        const std::size_t before = Subjects().size();
        ScriptedServer ann(
            "[" + Login("ann", "secret") + R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 o-1\r\n.\r\n"])" + row.script);
        ASSERT_TRUE(ann.Started());
        MailCheckChoices choices;
        choices.OverrideUIDL = row.overrideList;

        const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", false, "secret", "ann", ann.Port()}}, choices);

        EXPECT_TRUE(outcome.Completed) << outcome.Reason;
        EXPECT_EQ(Events("box"), Strings{});
        const Strings all = Subjects();
        // Only the messages added in this row are compared, since the mailbox keeps those of
        // earlier rows.
        EXPECT_EQ(Strings(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), row.subjects);
        // A refetched identifier is not added to the list a second time.
        EXPECT_EQ(List("uidl.lst"), "o-1\r\n");
    }
}

TEST_F(MailCheckRunTest, MailOfOtherProgramsIsStoredReadableWithItsFilesUnderTheirNames)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    for (const char* file : {"base64-first-part-koi8-r.eml", "rfc2231-names.eml"})
        dovecot.AddMessage(file, ReadFile(std::string(ZVK_TEST_DATA) + "/mime/" + file));

    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", false, "secret", "alice", dovecot.Port()}},
                                     MailCheckChoices{});

    EXPECT_TRUE(outcome.Completed) << outcome.Reason;
    ASSERT_EQ(box.MailBoxMessageCount(1), 2);
    // Each message's files, as the attachment store holds them.
    const auto files = [&](const TMailboxIndexRecord& values) {
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (std::int32_t n = values.AttachStart; n > 0 && n <= values.AttachEnd; ++n) {
            TMIMEAttachment rec;
            attachments.GetAttachment(n, rec);
            EXPECT_EQ(static_cast<std::int32_t>(ReadFile(rec.StoragePath).size()), rec.Size) << rec.FileName;
            out.emplace_back(rec.FileName, rec.Size);
        }
        return out;
    };
    const TNMailBox::StoredMessage russian = box.ReadMessageOf(1, 1);
    EXPECT_EQ(russian.Values.Subject, "Russian in base64");
    EXPECT_EQ(russian.Values.From, "Ivan <ivan@example.ru>");
    // The first part's text is kept as UTF-8 under the header as received.
    EXPECT_EQ(StoredTextCharset(russian.Text), "");
    // The body starts after the first empty stored line; the assertion below makes sure there is a
    // line after it.
    const auto body = std::find(russian.Text.begin(), russian.Text.end(), std::string());
    ASSERT_LT(body + 1, russian.Text.end());
    EXPECT_EQ(*(body + 1), "Привет, мир!");
    EXPECT_EQ(Strings(russian.Text.begin(), body),
              (Strings{"From: Ivan <ivan@example.ru>", "To: ann@example.org", "Subject: Russian in base64",
                       "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"==ru==\""}));
    EXPECT_EQ(files(russian.Values), (std::vector<std::pair<std::string, std::int32_t>>{{"report.bin", 256}}));

    const TNMailBox::StoredMessage named = box.ReadMessageOf(1, 2);
    EXPECT_EQ(files(named.Values), (std::vector<std::pair<std::string, std::int32_t>>{
                                       {"na\xc3\xafve.txt", 3}, {"日本語.txt", 3}, {"При.bin", 5}, {"passwd", 4}}));
}

TEST_F(MailCheckRunTest, AKillEntryMatchesOnlyTheServersOwnHeader)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    // The multipart message names its charset only in its part's header.
    dovecot.AddMessage("1.eml", ReadFile(std::string(ZVK_TEST_DATA) + "/mime/koi8-r-multipart.eml"));
    dovecot.AddMessage("2.eml",
                       "From: Ivan <ivan@example.ru>\r\nSubject: Single part\r\n"
                       "Content-Type: text/plain; charset=koi8-r\r\n\r\n\xf4\xc5\xcb\xd3\xd4\r\n");
    // Message 2 names koi8-r in its own header and is killed. Message 1 names it only in a part's
    // header and is kept.
    WriteFile(ProgramDir() + "mailbox/KillFile", "koi8-r\r\n");
    MailCheckChoices choices;
    choices.UseKillFile = true;

    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", false, "secret", "alice", dovecot.Port()}}, choices);

    EXPECT_TRUE(outcome.Completed) << outcome.Reason;
    EXPECT_EQ(Subjects(), Strings{"Russian multipart"});
    const TNMailBox::StoredMessage kept = box.ReadMessageOf(1, 1);
    EXPECT_EQ(Strings(kept.Text.begin(), std::find(kept.Text.begin(), kept.Text.end(), std::string())),
              (Strings{"From: Ivan <ivan@example.ru>", "To: ann@example.org", "Subject: Russian multipart",
                       "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"ru2\""}));
    // The part's KOI8-R text is stored converted to UTF-8.
    EXPECT_EQ(kept.Text.back(), "Привет из КОИ-8.");
}

TEST_F(MailCheckRunTest, TopHeadersOfOldMailersReachTheIndexAndTheirParts)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    for (const char* file : {"top-header-bom.eml", "top-header-unindented-fold.eml"})
        dovecot.AddMessage(file, ReadFile(std::string(ZVK_TEST_DATA) + "/mime/" + file));

    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", false, "secret", "alice", dovecot.Port()}},
                                     MailCheckChoices{});

    EXPECT_TRUE(outcome.Completed) << outcome.Reason;
    ASSERT_EQ(box.MailBoxMessageCount(1), 2);
    const TNMailBox::StoredMessage bom = box.ReadMessageOf(1, 1);
    EXPECT_EQ(bom.Values.Subject, "Header after a byte-order mark");
    EXPECT_EQ(bom.Values.From, "Lena <lena@example.org>");
    // The byte-order mark does not stay in the stored first line.
    EXPECT_EQ(bom.Text.front(), "From: Lena <lena@example.org>");
    const TNMailBox::StoredMessage fold = box.ReadMessageOf(1, 2);
    EXPECT_EQ(fold.Values.Subject, "Unindented fold");
    // The fold is stored as one, so every reader of the stored header takes it so.
    EXPECT_NE(std::find(fold.Text.begin(), fold.Text.end(), " boundary=\"fold\""), fold.Text.end());
    EXPECT_EQ(fold.Text.back(), "Text of a header with an unindented fold.");
    // Equal bounds mean exactly one part.
    EXPECT_EQ(fold.Values.AttachEnd - fold.Values.AttachStart, 0);
    TMIMEAttachment part;
    attachments.GetAttachment(fold.Values.AttachStart, part);
    EXPECT_EQ(part.FileName, "f.bin");
    EXPECT_EQ(ReadFile(part.StoragePath), "\1\2\3");
}

TEST_F(MailCheckRunTest, MessagesAFullDiskDroppedAreNeitherRecordedNorDeleted)
{
    DovecotServer dovecot(Dir(), "alice", "secret");
    ASSERT_EQ(dovecot.Problem(), "");
    const auto small = [](int n) {
        return "From: ann@example.org\r\nSubject: small " + std::to_string(n) + "\r\n\r\nbody\r\n";
    };
    for (int n = 1; n <= 6; ++n)
        dovecot.AddMessage("m0" + std::to_string(n), small(n));
    // Larger than the store's held group: the group is written with it, and that write fails.
    std::string large = "From: ann@example.org\r\nSubject: large\r\n\r\n";
    // Lines of 1000 bytes are added until the message reaches 17 MiB (17,825,792 bytes), well
    // above the 10 MiB limit set below.
    while (large.size() < 17 * 1024 * 1024)
        large += std::string(998, 'x') + "\r\n";
    dovecot.AddMessage("m07", large);
    for (int n = 8; n <= 10; ++n)
        dovecot.AddMessage((n < 10 ? "m0" : "m") + std::to_string(n), small(n));
    const std::vector<TMailAccount> account = {{"127.0.0.1", "uidl.lst", true, "secret", "alice", dovecot.Port()}};
    {
        // The limit holds only within this block, so the second check has room again.
        const FileSizeLimit disk(10 * 1024 * 1024);
        Check(account, MailCheckChoices{});
    }
    EXPECT_EQ(Events("box"), (Strings{"box Unexpected Error"}));
    EXPECT_NE(host.transferErrorText.find("File too large"), std::string::npos) << host.transferErrorText;
    // Seven: the six small messages held in the group and the large one that went with them.
    EXPECT_NE(host.transferErrorText.find("7 messages were not stored. They stay on the server"), std::string::npos)
        << host.transferErrorText;
    EXPECT_EQ(box.MailBoxMessageCount(1), 0);
    // Nothing was recorded, so nothing was deleted, and all ten stay on the server.
    EXPECT_EQ(List("uidl.lst"), "");
    EXPECT_EQ(dovecot.MessageCount(), 10);

    // The disk has room again: every message comes, and only then goes from the server.
    host.events.clear();
    // Same account, with deletion on, and no size limit this time.
    Check(account, MailCheckChoices{});
    EXPECT_EQ(Events("box"), Strings{});
    EXPECT_EQ(box.MailBoxMessageCount(1), 10);
    EXPECT_EQ(dovecot.MessageCount(), 0);
}

TEST_F(MailCheckRunTest, AttachmentFilesAreSyncedWithTheirGroupBeforeItsIdentifiersAreRecorded)
{
    // Three messages of two parts each, in groups of two, deleted after each group.
    const auto withParts = [](int n) {
        const std::string id = std::to_string(n);
        return R"(, ["expect", "RETR )" + id + R"("], ["send", "+OK\r\nFrom: ann@example.org\r\nSubject: parts )" + id +
               R"(\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: application/octet-stream; )"
               R"(name=one.bin\r\nContent-Transfer-Encoding: base64\r\n\r\nb25l\r\n--b\r\nContent-Type: )"
               R"(application/octet-stream; name=two.bin\r\nContent-Transfer-Encoding: base64\r\n\r\ndHdv\r\n--b--\r\n.\r\n"])";
    };
    ScriptedServer pop("[" + Login("ann", "secret") +
                       R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n"])" + withParts(1) +
                       withParts(2) + Ok("DELE 1") + Ok("DELE 2") + withParts(3) + Ok("DELE 3") +
                       R"(, ["expect", "QUIT"], ["send", "+OK\r\n"], ["close"]])");
    ASSERT_TRUE(pop.Started());
    MailCheckChoices choices;
    choices.CommitGroupSize = 2;
    // Syncs are recorded only during this check, so those of the setup and of other tests are left
    // out.
    syncedFiles.clear();
    recordingSyncs = true;
    const RunOutcome outcome = Check({{"127.0.0.1", "uidl.lst", true, "secret", "ann", pop.Port()}}, choices);
    recordingSyncs = false;
    EXPECT_TRUE(outcome.Completed) << outcome.Reason;
    ASSERT_EQ(box.MailBoxMessageCount(1), 3);
    EXPECT_EQ(attachments.LastNumber, 6);
    // Each group: its parts' files, their folder, the records, the header that
    // counts them; then the mailbox; then the identifiers.
    Strings order;
    for (const std::string& f : syncedFiles)
        if ((f.size() > 1 && f[0] == 'a' && std::isdigit(static_cast<unsigned char>(f[1]))) || f == "attach" ||
            f == "attach.idx" || f == "uidl.lst" || f.rfind("m0.", 0) == 0)
            order.push_back(f);
    EXPECT_EQ(order, (Strings{"a1",         "a2",         "a3",     "a4",       "attach", "attach.idx", "attach.idx",
                              "m0.idx",     "m0.mbx",     "m0.idx", "uidl.lst", "a5",     "a6",         "attach",
                              "attach.idx", "attach.idx", "m0.idx", "m0.mbx",   "m0.idx", "uidl.lst"}));
}

TEST_F(MailCheckRunTest, TheFileOfAPartCutShortByAStopIsRemoved)
{
    // The part's content ends with a line end and no closing boundary, so each message that uses
    // it needs its own ending.
    const std::string part = R"(\r\nFrom: ann@example.org\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n)"
                             R"(Content-Type: application/octet-stream; name=one.bin\r\n)"
                             R"(Content-Transfer-Encoding: base64\r\n\r\nb25l\r\n)";
    ScriptedServer ann("[" + Login("ann", "secret") +
                       R"(, ["expect", "UIDL"], ["send", "+OK\r\n1 p-1\r\n2 p-2\r\n.\r\n"])" +
                       R"(, ["expect", "RETR 1"], ["send", "+OK)" + part + R"(--b--\r\n.\r\n"])" +
                       R"(, ["expect", "RETR 2"], ["send", "+OK)" + part + R"("], ["sleep", 5]])");
    ASSERT_TRUE(ann.Started());
    host.onMessage = [this](int n) {
        if (n == 2)
            QTimer::singleShot(300, [this] { run->Stop(); });
    };
    Check({{"127.0.0.1", "uidl.lst", false, "secret", "ann", ann.Port()}}, MailCheckChoices{});
    EXPECT_EQ(box.MailBoxMessageCount(1), 1);
    // Only the message that was fully stored is recorded.
    EXPECT_EQ(List("uidl.lst"), "p-1\r\n");
    // The stored message's part stays; the cut one's file goes, and its number is free again.
    EXPECT_EQ(attachments.LastNumber, 1);
    EXPECT_TRUE(std::filesystem::exists(attachments.AttachmentDirectory() + "a1"));
    EXPECT_FALSE(std::filesystem::exists(attachments.AttachmentDirectory() + "a2"));
}
