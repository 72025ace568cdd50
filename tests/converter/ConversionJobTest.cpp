/*
 * Tests run FenlowJob on files copied or written into a ScratchEnvironment folder, then check the
 * resulting message-file and index pair with PairFile and ExpectPair. The fixture's Run hooks
 * OnStatus and OnDoing into vectors so each test can read the last status and activity texts. Fail
 * turns a thrown ConverterError into its kind and keeps its message. The cases cover three foreign
 * input formats and Repair Index, refusals that must leave every file alone, and inputs larger
 * than the read and write buffers. They also cover repairs that keep or replace the message file,
 * kills at arbitrary moments, and aborts that must remove the rendxmbx scratch pair.
 */
#include "converter/ConverterError.h"
#include "converter/ConverterFile.h"
#include "converter/ConverterLimits.h"
#include "converter/FenlowJob.h"

#include "PairFile.h"
#include "ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

class ConversionJobTest : public ScratchEnvironment {
protected:
    // Copies a fixture into the scratch folder under name; returns its path.
    std::string Copy(const std::string& fixture, const std::string& name)
    {
        // Dir() is joined to names with no separator, so it must carry its own trailing one.
        const std::string path = Dir() + name;
        WriteFile(path, ReadFile(std::string(ZVK_TEST_DATA) + "/converter/" + fixture));
        return path;
    }

    // Runs a job, recording the texts the window would show.
    void Run(JobKind kind, const std::string& path)
    {
        FenlowJob job;
        // status collects texts such as "Ready" or "An IO error has occurred"; doing collects
        // activity lines such as "Process aborted".
        job.OnStatus = [this](const std::string& t) { status.push_back(t); };
        job.OnDoing = [this](const std::string& t) { doing.push_back(t); };
        job.Run(kind, path);
    }

    // Runs a job that must fail; returns the kind of its error.
    ConverterError::Kind Fail(JobKind kind, const std::string& path)
    {
        try {
            Run(kind, path);
        } catch (const ConverterError& e) {
            // The message is kept so refusal tests can check that one was given.
            message = e.what();
            return e.What;
        }
        // Run returned normally; Refused is returned only to give the caller a value, since
        // ADD_FAILURE has already failed the test.
        ADD_FAILURE() << "the job did not fail";
        return ConverterError::Refused;
    }

    // The names in the scratch folder, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // Entries named run are left out, so lists and counts cover only what the job and the test
        // wrote.
        for (const auto& entry : std::filesystem::directory_iterator(Dir()))
            if (entry.path().filename() != "run")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> status, doing;
    std::string message;
};

// --- Foreign formats: every line-end variant gives the same exact pair. ---

const std::vector<ExpectedMessage>& EudoraMessages()
{
    // Each entry gives the stored text, then the From, To, Subject and Date index fields and the
    // line count. The first text has 8 lines counting its final empty one, and the second keeps
    // its encoded words in the text while its index fields hold the decoded forms.
    static const std::vector<ExpectedMessage> m = {
        {StoredText({"From: Ann Example <ann@example.org>", "To: bob@example.org", "Subject: First",
                     "Date: Mon, 5 Jan 1998 10:00:00 +0100", "", "Hello Bob.",
                     "Quoted: From ???@??? inside a line stays.", ""}),
         "Ann Example <ann@example.org>", "bob@example.org", "First", "Mon, 5 Jan 1998 10:00:00 +0100", 8},
        {StoredText({"From: =?iso-8859-1?Q?Andr=E9?= <andre@example.org>", "To: ann@example.org",
                     "Subject: =?utf-8?B?U2Vjb25k?= try", "Date: Tue, 6 Jan 1998 11:00:00 +0100", "", "Second body"}),
         "Andr\xE9 <andre@example.org>", "ann@example.org", "Second try", "Tue, 6 Jan 1998 11:00:00 +0100", 6},
    };
    return m;
}

const std::vector<ExpectedMessage>& NetscapeMessages()
{
    // The first text keeps its Ctrl-Z byte; the second has no Date, so its index date is empty.
    static const std::vector<ExpectedMessage> m = {
        {StoredText({"X-Mozilla-Status: 0001", "From: Ann Example <ann@example.org>", "To: bob@example.org",
                     "Subject: Nul dropped", "Date: Mon, 5 Jan 1998 10:00:00 +0100", "",
                     "A line with a Ctrl-Z \x1a inside.", ""}),
         "Ann Example <ann@example.org>", "bob@example.org", "Nul dropped", "Mon, 5 Jan 1998 10:00:00 +0100", 8},
        {StoredText({"From: bob@example.org", "To: ann@example.org", "Subject: Re: Nul dropped", "", "Reply"}),
         "bob@example.org", "ann@example.org", "Re: Nul dropped", "", 5},
    };
    return m;
}

const std::vector<ExpectedMessage>& PegasusMessages()
{
    // The second message has no To line, so its To field is empty.
    static const std::vector<ExpectedMessage> m = {
        {StoredText({"From: carol@example.org", "To: dan@example.org", "Subject: Pegasus one",
                     "Date: Wed, 7 Jan 1998 12:00:00 +0100", "", "Body one"}),
         "carol@example.org", "dan@example.org", "Pegasus one", "Wed, 7 Jan 1998 12:00:00 +0100", 6},
        {StoredText({"From: dan@example.org", "Subject: Pegasus two", "", "Body two", "last line"}), "dan@example.org",
         "", "Pegasus two", "", 5},
    };
    return m;
}

struct FormatCase {
    const char* Name;
    JobKind Kind;
    const char* Fixture;
    const char* Input;  // name of the input in the scratch folder
    const char* Stem;   // of the new pair
    const char* Backup; // new name of the input
    // A function pointer instead of a vector lets each case refer to a static vector that is built
    // on first use.
    const std::vector<ExpectedMessage>& (*Messages)();
};

// Only a recognised extension is dropped from the stem, in either letter case: "Out.MBX" gives Out
// and Out.bak. An input without one keeps its full name and gets ".bak" appended: "Work.1998"
// gives Work.1998 and Work.1998.bak.
const FormatCase FormatCases[] = {
    {"eudora_crlf", JobKind::ConvertEudora, "eudora-crlf.mbx", "In.mbx", "In", "In.bak", EudoraMessages},
    {"eudora_lf", JobKind::ConvertEudora, "eudora-lf.mbx", "In.mbx", "In", "In.bak", EudoraMessages},
    {"eudora_upper_case_extension", JobKind::ConvertEudora, "eudora-crlf.mbx", "Out.MBX", "Out", "Out.bak",
     EudoraMessages},
    {"netscape_crlf_with_trailing_ctrl_z", JobKind::ConvertNetscape, "netscape-crlf", "Inbox", "Inbox", "Inbox.bak",
     NetscapeMessages},
    {"netscape_lf", JobKind::ConvertNetscape, "netscape-lf", "Inbox", "Inbox", "Inbox.bak", NetscapeMessages},
    {"netscape_cr", JobKind::ConvertNetscape, "netscape-cr", "Inbox", "Inbox", "Inbox.bak", NetscapeMessages},
    {"netscape_dot_in_name", JobKind::ConvertNetscape, "netscape-lf", "Work.1998", "Work.1998", "Work.1998.bak",
     NetscapeMessages},
    {"pegasus_crlf", JobKind::ConvertPegasus, "pegasus-crlf.pmm", "Folder.pmm", "Folder", "Folder.bak",
     PegasusMessages},
    {"pegasus_lf", JobKind::ConvertPegasus, "pegasus-lf.pmm", "Folder.PMM", "Folder", "Folder.bak", PegasusMessages},
};

class FormatTest : public ConversionJobTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, ConvertsIntoAnExactPairAndKeepsTheInputAsBackup)
{
    const FormatCase& c = GetParam();
    const std::string input = Copy(c.Fixture, c.Input);
    const std::string original = ReadFile(input);
    Run(c.Kind, input);
    ExpectPair(Dir() + c.Stem, c.Messages());
    EXPECT_EQ(ReadFile(Dir() + c.Backup), original);
    // Files() returns names sorted, so the expected list is sorted too.
    std::vector<std::string> expected = {c.Backup, c.Stem + ".idx"s, c.Stem + ".mbx"s};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected) << "the input is renamed and the scratch pair is gone";
    EXPECT_EQ(status.back(), "Ready");
    EXPECT_EQ(doing.back(), "Finished converting mailbox");
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConversionJobTest, DurabilityIsOnUnlessSwitchedOffAndOffChangesNoByte)
{
    // Only the fuzz target switches it off; the utility must never run so.
    ASSERT_TRUE(ConverterFile::Durable());
    Run(JobKind::ConvertEudora, Copy("eudora-crlf.mbx", "A.mbx"));
    // SetDurable is a static setting that also applies to later jobs, so it is switched back on
    // right after the second run.
    ConverterFile::SetDurable(false);
    Run(JobKind::ConvertEudora, Copy("eudora-crlf.mbx", "B.mbx"));
    ConverterFile::SetDurable(true);
    // Both pairs must match byte for byte.
    for (const char* ext : {".mbx", ".idx"})
        EXPECT_EQ(ReadFile(Dir() + "A" + ext), ReadFile(Dir() + "B" + ext)) << ext;
}

TEST_F(ConversionJobTest, PegasusFolderOfOnlyItsHeaderIsAnEmptyMailbox)
{
    Run(JobKind::ConvertPegasus, Copy("pegasus-empty.pmm", "Empty.pmm"));
    // A folder with nothing but its header yields a pair with no messages, and the input is still
    // kept as a backup.
    ExpectPair(Dir() + "Empty", {});
    EXPECT_TRUE(Exists(Dir() + "Empty.bak"));
}

TEST_F(ConversionJobTest, LeadingSeparatorsAndBlankLinesMakeNoEmptyMessages)
{
    // Blank lines before the first separator, the separator pairs a/b with nothing between them,
    // and d followed only by a blank line make no messages. Only c, with its three lines, becomes
    // a text.
    WriteFile(Dir() + "Blank", "\n\nFrom - a\nFrom - b\n\nFrom - c\nSubject: x\n\nbody\nFrom - d\n\n");
    Run(JobKind::ConvertNetscape, Dir() + "Blank");
    ExpectPair(Dir() + "Blank", {{StoredText({"Subject: x", "", "body"}), "", "", "x", "", 3}});
}

// A Unix mbox as Python's mailbox module writes it: "From " lines of any
// sender, a body line beginning "From " quoted as ">From ".
TEST_F(ConversionJobTest, NetscapeReadsAStandardMboxMessageByMessage)
{
    // The script is removed before the job runs, so only the mailbox is in the folder.
    const std::string script = Dir() + "make_mbox.py";
    WriteFile(script, R"(import mailbox, sys, time
from email.message import EmailMessage
box = mailbox.mbox(sys.argv[1], create=True)
for n, (sender, subject, body) in enumerate([
        ("ann@example.org", "First", "Hello.\n\nFrom here on the body goes on.\n"),
        ("bob@example.org", "Second", "Two lines\nof body.\n"),
        ("carol@example.org", "Third", "Last.\n")]):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = "dan@example.org"
    m["Subject"] = subject
    m.set_content(body)
    message = mailbox.mboxMessage(m)
    message.set_from(sender, time.gmtime(900000000 + n))
    box.add(message)
box.flush()
box.close()
)");
    const std::string input = Dir() + "Inbox";
    // Needs python3 at this path; a non-zero exit fails the test before the job runs.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + input + "'").c_str()), 0);
    std::filesystem::remove(script);
    Run(JobKind::ConvertNetscape, input);
    const PairFile pair = PairFile::Read(Dir() + "Inbox");
    ASSERT_EQ(pair.Header.Count, 3);
    ASSERT_EQ(pair.Records.size(), 3u);
    const char* subjects[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pair.Records[i].Subject, subjects[i]);
    // The quoted ">From" line is stored as written, only its line end becomes CRLF.
    EXPECT_NE(pair.Mbx.find("\r\n>From here on the body goes on.\r\n"), std::string::npos) << pair.Mbx;
    EXPECT_EQ(pair.Mbx.find("From ann@example.org"), std::string::npos) << "separator lines are not stored";
}

// --- Repair Index. ---

const std::string T1 = "From: a@example.org\r\nSubject: One\r\n\r\nbody \x1a with Ctrl-Z\r\n\0"s;
// The s suffix keeps the trailing NUL that ends each text in the message file; T1 also carries a
// Ctrl-Z that must stay inside its text.
const std::string T2 = "From: b@example.org\r\nSubject: Deleted\r\n\r\ngone\r\n\0"s;
const std::string T3 = "From: c@example.org\r\nSubject: Three\r\n\r\nlast\r\n\0"s;
const std::string T4 = "From: d@example.org\r\nSubject: Cut short\r\n\r\npart\r\n\0"s;

TEST_F(ConversionJobTest, RepairRebuildsEveryTextAndCarriesOverMatchingMarks)
{
    const std::string mbx = Copy("damaged.mbx", "m0.mbx");
    // The old index is read from the fixture itself, so the backup can be compared with bytes the
    // job never touched.
    const std::string oldIndex = ReadFile(std::string(ZVK_TEST_DATA) + "/converter/damaged.idx");
    WriteFile(Dir() + "m0.idx", oldIndex);
    Run(JobKind::RepairIndex, mbx);
    ExpectPair(Dir() + "m0", {
                                 {T1, "a@example.org", "", "One", "", 4, 'V', 3, 4},
                                 // Its old record's size no longer matches: stored unread, no attachments.
                                 {T2, "b@example.org", "", "Deleted", "", 4},
                                 // The empty text before it is skipped; the old record matches by its old offset.
                                 {T3, "c@example.org", "", "Three", "", 4, 'R', 7, 7},
                                 // Text after the last NUL is kept.
                                 {T4, "d@example.org", "", "Cut short", "", 4},
                             });
    EXPECT_EQ(ReadFile(Dir() + "m0.idx.bak"), oldIndex);
    EXPECT_EQ(Files(), (std::vector<std::string>{"m0.idx", "m0.idx.bak", "m0.mbx"}));
    EXPECT_EQ(doing.back(), "Finished repairing mailbox");
}

TEST_F(ConversionJobTest, ASecondRepairReplacesTheOlderBackupWithTheIndexItReplaces)
{
    const std::string mbx = Copy("damaged.mbx", "m0.mbx");
    WriteFile(Dir() + "m0.idx", ReadFile(std::string(ZVK_TEST_DATA) + "/converter/damaged.idx"));
    Run(JobKind::RepairIndex, mbx);
    const std::string firstRepair = ReadFile(Dir() + "m0.idx");
    Run(JobKind::RepairIndex, mbx);
    EXPECT_EQ(ReadFile(Dir() + "m0.idx.bak"), firstRepair);
    EXPECT_EQ(ReadFile(Dir() + "m0.idx"), firstRepair);
    EXPECT_EQ(Files(), (std::vector<std::string>{"m0.idx", "m0.idx.bak", "m0.mbx"}));
}

TEST_F(ConversionJobTest, RepairKeepsATextOfOnlyEmptyLines)
{
    // Two empty lines and a NUL make a text with no header: empty fields and a line count of 2.
    const std::string blank = "\r\n\r\n\0"s;
    WriteFile(Dir() + "m2.mbx", T1 + blank + T3);
    Run(JobKind::RepairIndex, Dir() + "m2.mbx");
    ExpectPair(Dir() + "m2", {
                                 {T1, "a@example.org", "", "One", "", 4},
                                 {blank, "", "", "", "", 2},
                                 {T3, "c@example.org", "", "Three", "", 4},
                             });
    EXPECT_EQ(ReadFile(Dir() + "m2.mbx"), T1 + blank + T3);
}

TEST_F(ConversionJobTest, OutputIsPrivateAndAScratchNameThatIsALinkIsNotFollowed)
{
    const std::string elsewhere = Dir() + "elsewhere";
    WriteFile(elsewhere, "not ours");
    // A symbolic link under the scratch index name points at a file outside the job; the job must
    // fail with FileAccess and leave that file's bytes as they were.
    std::filesystem::create_symlink(elsewhere, Dir() + "rendxmbx.idx");
    WriteFile(Dir() + "m1.mbx", T1);
    EXPECT_EQ(Fail(JobKind::RepairIndex, Dir() + "m1.mbx"), ConverterError::FileAccess);
    EXPECT_EQ(ReadFile(elsewhere), "not ours");
    std::filesystem::remove(Dir() + "rendxmbx.idx");

    // Once the link is gone, the same repair succeeds and writes both files with mode 0600,
    // readable and writable by the owner only.
    Run(JobKind::RepairIndex, Dir() + "m1.mbx");
    for (const char* name : {"m1.mbx", "m1.idx"}) {
        struct stat st {};
        ASSERT_EQ(::stat((Dir() + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(ConversionJobTest, RepairOfASoundMailboxKeepsItsBytes)
{
    const std::string texts = T1 + T2 + T3;
    WriteFile(Dir() + "m1.mbx", texts);
    Run(JobKind::RepairIndex, Dir() + "m1.mbx");
    EXPECT_EQ(ReadFile(Dir() + "m1.mbx"), texts);
    // There was no index before, so no backup is made.
    EXPECT_FALSE(Exists(Dir() + "m1.idx.bak")) << "there was no index to keep";
    EXPECT_EQ(PairFile::Read(Dir() + "m1").Header.Count, 3);
}

TEST_F(ConversionJobTest, RepairNamesTheIndexAfterTheStemInAnyLetterCase)
{
    // The stem box comes from box.MBX, yet the index is written with a lower-case extension.
    WriteFile(Dir() + "box.MBX", T3);
    Run(JobKind::RepairIndex, Dir() + "box.MBX");
    EXPECT_TRUE(Exists(Dir() + "box.idx"));
    EXPECT_EQ(ReadFile(Dir() + "box.MBX"), T3);
}

TEST_F(ConversionJobTest, RepairOfLfLinesWritesCrLfAndCarriesMarksWhereOffsetsStillMatch)
{
    const std::string first = "From: a@example.org\nSubject: One\n\nx\n\0"s; // 35 bytes
    const std::string second = "Subject: Two\n\ny\n\0"s;
    WriteFile(Dir() + "lf.mbx", first + second);
    // Three 267-byte blocks, with the first left zero; the bytes written into blocks two and three
    // give each record a size, record two an offset, and each record a mark letter.
    std::string idx(3 * 267, '\0');
    idx[267 + 244] = static_cast<char>(first.size()); // record 1: Offset 0, Size 35
    idx[267 + 266] = 'V';
    idx[534 + 244] = static_cast<char>(second.size()); // record 2: Offset 35
    idx[534 + 252] = static_cast<char>(first.size());
    idx[534 + 266] = 'R';
    WriteFile(Dir() + "lf.idx", idx);
    // Both marks survive although every text grows when LF becomes CRLF, since the old records are
    // matched against offsets in the input as it was.
    Run(JobKind::RepairIndex, Dir() + "lf.mbx");
    ExpectPair(Dir() + "lf", {
                                 {StoredText({"From: a@example.org", "Subject: One", "", "x"}), "a@example.org", "",
                                  "One", "", 4, 'V'},
                                 {StoredText({"Subject: Two", "", "y"}), "", "", "Two", "", 3, 'R'},
                             });
}

TEST_F(ConversionJobTest, RepairThatCannotKeepTheOldIndexLeavesTheMailboxAsItWas)
{
    WriteFile(Dir() + "m4.mbx", T3);
    // A folder in the way of the index: unreadable, so no marks, and it cannot be kept as the backup.
    std::filesystem::create_directory(Dir() + "m4.idx");
    EXPECT_EQ(Fail(JobKind::RepairIndex, Dir() + "m4.mbx"), ConverterError::FileAccess);
    EXPECT_EQ(ReadFile(Dir() + "m4.mbx"), T3);
    // No scratch message file is left behind either.
    EXPECT_FALSE(Exists(Dir() + "rendxmbx.mbx"));
}

TEST_F(ConversionJobTest, NamesComeFromTheFileNameNotItsFolder)
{
    // A folder named old.mbx does not affect the stem, which comes from In.mbx, so the pair is
    // old.mbx/In.
    std::filesystem::create_directory(Dir() + "old.mbx");
    const std::string input = Dir() + "old.mbx/In.mbx";
    WriteFile(input, ReadFile(std::string(ZVK_TEST_DATA) + "/converter/eudora-lf.mbx"));
    Run(JobKind::ConvertEudora, input);
    ExpectPair(Dir() + "old.mbx/In", EudoraMessages());
    EXPECT_TRUE(Exists(Dir() + "old.mbx/In.bak"));
}

// --- Refusals: nothing is written, nothing renamed. ---

struct RefusalCase {
    const char* Name;
    JobKind Kind;
    const char* Input;
    std::vector<std::pair<std::string, std::string>> Files; // name, bytes; the input first
};

// 267 zero bytes, the same bytes that IndexOfCount(0) returns.
const std::string EmptyIndex(267, '\0');
// For example, IndexOfCount(1) gives 534 bytes, all zero except byte 264, which holds 1; a char
// holds the count only for small values.
std::string IndexOfCount(int count)
{
    std::string idx(267 * (count + 1), '\0');
    idx[264] = static_cast<char>(count);
    return idx;
}

// The cases are the scratch name as input in any letter case, an index given as input, an existing
// backup, a target holding messages, a message file without an index, and an index whose 5 bytes
// are no multiple of 267.
const RefusalCase RefusalCases[] = {
    {"input_has_scratch_name", JobKind::RepairIndex, "rendxmbx.mbx", {{"rendxmbx.mbx", "a\r\n\0"s}}},
    {"input_has_scratch_name_in_upper_case",
     JobKind::ConvertPegasus,
     "RENDXMBX.pmm",
     {{"RENDXMBX.pmm", std::string(130, 'p')}}},
    {"netscape_input_named_like_scratch_file",
     JobKind::ConvertNetscape,
     "rendxmbx.idx",
     {{"rendxmbx.idx", "From - x\n"}}},
    {"repair_of_an_index_file", JobKind::RepairIndex, "m0.idx", {{"m0.idx", EmptyIndex}}},
    {"backup_exists", JobKind::ConvertEudora, "In.mbx", {{"In.mbx", "x\r\n"}, {"In.bak", "older backup"}}},
    {"target_mailbox_holds_messages",
     JobKind::ConvertPegasus,
     "P.pmm",
     {{"P.pmm", std::string(130, 'p')}, {"P.mbx", "a\r\n\0"s}, {"P.idx", IndexOfCount(1)}}},
    {"eudora_file_beside_its_client_index",
     JobKind::ConvertEudora,
     "m0.mbx",
     {{"m0.mbx", "a\r\n\0"s}, {"m0.idx", IndexOfCount(1)}}},
    {"target_message_file_without_index",
     JobKind::ConvertNetscape,
     "Inbox",
     {{"Inbox", "From - x\n"}, {"Inbox.mbx", "data"}}},
    {"target_index_of_unknown_size",
     JobKind::ConvertNetscape,
     "Inbox",
     {{"Inbox", "From - x\n"}, {"Inbox.idx", "short"}}},
};

class RefusalTest : public ConversionJobTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusesAndLeavesEveryFileAsItWas)
{
    const RefusalCase& c = GetParam();
    for (const auto& [name, bytes] : c.Files)
        WriteFile(Dir() + name, bytes);
    EXPECT_EQ(Fail(c.Kind, Dir() + c.Input), ConverterError::Refused);
    EXPECT_FALSE(message.empty());
    for (const auto& [name, bytes] : c.Files)
        EXPECT_EQ(ReadFile(Dir() + name), bytes) << name;
    // Equal counts, together with equal bytes for every listed file, show nothing was added.
    EXPECT_EQ(Files().size(), c.Files.size()) << "no file was added";
    EXPECT_EQ(doing.back(), "Process aborted");
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An empty message file with an EmptyIndex is replaced, unlike a target whose index counts a
// message.
TEST_F(ConversionJobTest, EmptyTargetMailboxIsReplaced)
{
    Copy("pegasus-crlf.pmm", "P.pmm");
    WriteFile(Dir() + "P.mbx", "");
    WriteFile(Dir() + "P.idx", EmptyIndex);
    Run(JobKind::ConvertPegasus, Dir() + "P.pmm");
    ExpectPair(Dir() + "P", PegasusMessages());
}

// --- Inputs larger than every buffer: reads and writes overlap the splitting. ---

struct LargeMailbox {
    std::string Netscape;   // LF lines
    std::string Mbx;        // the texts the pair must hold
    std::vector<int> Lines; // of each message
    std::vector<int> Sizes; // of each text, NUL included
};

// Messages of many sizes, one with a line longer than any buffer, so that
// lines, texts and line ends fall across the read chunks and write buffers.
LargeMailbox MakeLargeMailbox()
{
    LargeMailbox box;
    for (int i = 0; i < 24; ++i) {
        std::vector<std::string> lines = {"Subject: Big " + std::to_string(i), ""};
        // The body line count is (i*7919)%9000: message 0 has none, message 1 has 7919 and message
        // 2 has 6838.
        for (int j = 0, count = (i * 7919) % 9000; j < count; ++j)
            lines.push_back("Line " + std::to_string(j) + " of " + std::to_string(i) + std::string(j % 53, 'x'));
        // Message 5 gets one line longer than a read chunk and a write buffer together, so that
        // line spans both.
        if (i == 5)
            lines.push_back(std::string(ConverterLimits::ReadChunkBytes + ConverterLimits::WriteBufferBytes + 7, 'L'));
        box.Netscape += "From - x\n";
        std::string text;
        for (const std::string& line : lines) {
            box.Netscape += line + "\n";
            text += line + "\r\n";
        }
        // Each text ends with its NUL, which Sizes includes.
        text += '\0';
        box.Mbx += text;
        box.Lines.push_back(static_cast<int>(lines.size()));
        box.Sizes.push_back(static_cast<int>(text.size()));
    }
    return box;
}

void ExpectLargePair(const std::string& stemPath, const LargeMailbox& box)
{
    const PairFile pair = PairFile::Read(stemPath);
    ASSERT_EQ(pair.Mbx.size(), box.Mbx.size());
    const auto differ = std::mismatch(pair.Mbx.begin(), pair.Mbx.end(), box.Mbx.begin());
    EXPECT_TRUE(differ.first == pair.Mbx.end()) << "first wrong byte at " << (differ.first - pair.Mbx.begin());
    // The header count is an int16, so the expected count is narrowed the same way.
    EXPECT_EQ(pair.Header.Count, static_cast<std::int16_t>(box.Sizes.size()));
    EXPECT_EQ(pair.Header.MailboxSize, static_cast<std::int32_t>(box.Mbx.size()));
    ASSERT_EQ(pair.Records.size(), box.Sizes.size());
    std::int32_t offset = 0;
    for (std::size_t i = 0; i < box.Sizes.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i + 1));
        EXPECT_EQ(pair.Records[i].Subject, "Big " + std::to_string(i));
        // Offsets are running sums of the sizes before them: record 2 starts at the size of text
        // 1.
        EXPECT_EQ(pair.Records[i].Offset, offset);
        EXPECT_EQ(pair.Records[i].Size, box.Sizes[i]);
        EXPECT_EQ(pair.Records[i].Lines, box.Lines[i]);
        EXPECT_EQ(pair.Records[i].Flag, 'U');
        offset += box.Sizes[i];
    }
}

TEST_F(ConversionJobTest, LargeMailboxConvertsAndRepairsToTheSameBytes)
{
    const LargeMailbox box = MakeLargeMailbox();
    // The input is more than four times the larger buffer, so reads and writes each happen several
    // times.
    ASSERT_GT(box.Mbx.size(), 4 * std::max(ConverterLimits::ReadChunkBytes, ConverterLimits::WriteBufferBytes));
    WriteFile(Dir() + "Inbox", box.Netscape);
    Run(JobKind::ConvertNetscape, Dir() + "Inbox");
    ExpectLargePair(Dir() + "Inbox", box);
    // Repairing the converted pair must reproduce the same bytes and records.
    Run(JobKind::RepairIndex, Dir() + "Inbox.mbx");
    ExpectLargePair(Dir() + "Inbox", box);
}

// --- Repair of a message file that comes out unchanged, or nearly. ---

// Sound texts of about 3 write buffers, so that a difference can lie behind
// bytes already matched in several buffers.
std::string SoundTexts(int from, int count)
{
    std::string texts;
    for (int i = from; i < from + count; ++i) {
        texts += "Subject: Sound " + std::to_string(i) + "\r\n\r\n";
        for (int j = 0; j < 2000; ++j)
            texts += "Line " + std::to_string(j) + std::string(j % 61, 'y') + "\r\n";
        texts += '\0';
    }
    return texts;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    // A file that cannot be stat'ed gives 0.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct RebuiltCase {
    const char* Name;
    std::string Before; // the message file
    std::string After;  // what the repair makes of it
};

TEST_F(ConversionJobTest, RepairKeepsAnUnchangedMessageFileAndRewritesOneThatDiffers)
{
    // head exceeds two write buffers, so a difference after it lies behind several buffers that
    // already matched.
    const std::string head = SoundTexts(0, 30), tail = SoundTexts(30, 20);
    ASSERT_GT(head.size(), 2 * ConverterLimits::WriteBufferBytes);
    // An empty text at the start and empty lines after the last text are dropped. Lone LFs become
    // CRLF, and a cut-short text gets CRLF and a NUL appended.
    const RebuiltCase cases[] = {
        {"unchanged", head + tail, head + tail},
        {"an empty text at the very start", "\0"s + head, head},
        {"lone LF line ends in the middle", head + "Subject: lf\n\nx\n\0"s + tail,
         head + "Subject: lf\r\n\r\nx\r\n\0"s + tail},
        {"a lone LF in the last line", head + "Subject: z\r\n\r\nlast\n\0"s, head + "Subject: z\r\n\r\nlast\r\n\0"s},
        {"shorter: empty lines after the last text", head + "\r\n\r\n", head},
        {"longer: a text cut short", head + "Subject: cut\r\n\r\npart", head + "Subject: cut\r\n\r\npart\r\n\0"s},
    };
    for (const RebuiltCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string mbx = Dir() + "k.mbx";
        WriteFile(mbx, c.Before);
        // The old index counts one message, which is wrong for every case, so the index is always
        // rewritten and the old one kept as backup.
        WriteFile(Dir() + "k.idx", IndexOfCount(1));
        const ino_t before = InodeOf(mbx);
        Run(JobKind::RepairIndex, mbx);
        const PairFile pair = PairFile::Read(Dir() + "k");
        ASSERT_EQ(pair.Mbx.size(), c.After.size());
        EXPECT_TRUE(pair.Mbx == c.After) << "first wrong byte at "
                                         << (std::mismatch(pair.Mbx.begin(), pair.Mbx.end(), c.After.begin()).first -
                                             pair.Mbx.begin());
        // The inode stays the same exactly when the bytes do: an unchanged message file is kept in
        // place, and any other is replaced by a new file.
        EXPECT_EQ(InodeOf(mbx) == before, c.Before == c.After) << "kept only when unchanged";
        EXPECT_EQ(pair.Header.MailboxSize, static_cast<std::int32_t>(c.After.size()));
        // Every text ends with one NUL, so the count equals the number of NULs in After.
        ASSERT_EQ(pair.Header.Count, static_cast<std::int16_t>(std::count(c.After.begin(), c.After.end(), '\0')));
        std::int32_t offset = 0;
        for (const PairRecord& record : pair.Records) {
            EXPECT_EQ(record.Offset, offset);
            offset += record.Size;
        }
        // Offsets with sizes must tile the whole file, ending at MailboxSize.
        EXPECT_EQ(offset, pair.Header.MailboxSize);
        EXPECT_EQ(ReadFile(Dir() + "k.idx.bak"), IndexOfCount(1));
        EXPECT_EQ(Files(), (std::vector<std::string>{"k.idx", "k.idx.bak", "k.mbx"}));
    }
}

TEST_F(ConversionJobTest, RepairOfAMessageFileWithAnotherNameLeavesThatNameTheOldFile)
{
    const std::string texts = T1 + T3;
    // Even with unchanged bytes, a message file reached through a second name is written as a new
    // file of its own, and the other name still holds the old one.
    for (const bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        const std::string other = Dir() + (symbolic ? "target" : "second"), mbx = Dir() + "k.mbx";
        // Removes the link left by the previous iteration.
        std::filesystem::remove(mbx);
        WriteFile(other, texts);
        if (symbolic)
            std::filesystem::create_symlink(other, mbx);
        else
            std::filesystem::create_hard_link(other, mbx);
        Run(JobKind::RepairIndex, mbx);
        EXPECT_FALSE(std::filesystem::is_symlink(mbx));
        EXPECT_NE(InodeOf(mbx), InodeOf(other)) << "the new message file is a file of its own";
        EXPECT_EQ(ReadFile(mbx), texts);
        EXPECT_EQ(ReadFile(other), texts);
    }
}

TEST_F(ConversionJobTest, RepairKilledAtAnyMomentLeavesTheOldPairOrTheNewOne)
{
    const std::string texts = SoundTexts(0, 150);
    const std::string oldIndex = IndexOfCount(3);
    const std::string mbx = Dir() + "k.mbx";
    WriteFile(mbx, texts);
    WriteFile(Dir() + "k.idx", oldIndex);
    // A run that is not killed gives the new index that a completed run must produce.
    Run(JobKind::RepairIndex, mbx);
    const std::string newIndex = ReadFile(Dir() + "k.idx");
    ASSERT_NE(newIndex, oldIndex);

    // Killed later each time, until a run ends before its kill.
    bool finished = false;
    // The delay grows as 0, 200, 500, 950, 1625 microseconds and so on; the loop stops at the
    // first run that exits on its own, or past five seconds.
    for (int delayUs = 0; !finished && delayUs < 5'000'000; delayUs = delayUs * 3 / 2 + 200) {
        SCOPED_TRACE("killed after " + std::to_string(delayUs) + " us");
        // Backup and scratch files from the last run are removed and the old index restored, so
        // each run starts from the same pair.
        for (const std::string& name : Files())
            if (name != "k.mbx")
                std::filesystem::remove(Dir() + name);
        WriteFile(Dir() + "k.idx", oldIndex);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child exits 1 on an exception and 0 on success; _exit skips the test framework's and
        // the library's exit handlers in the copy of the process.
        if (child == 0) {
            try {
                FenlowJob().Run(JobKind::RepairIndex, mbx);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED is true only when the child ended before SIGKILL reached it.
        finished = WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        // Whatever moment the kill came, the message file holds its bytes and the index is whole,
        // either old or new.
        EXPECT_TRUE(ReadFile(mbx) == texts);
        const std::string index = ReadFile(Dir() + "k.idx");
        EXPECT_TRUE(index == oldIndex || index == newIndex);
    }
    EXPECT_TRUE(finished) << "the repair never ended before its kill";
}

// --- Aborts: the input stays, the scratch pair goes. ---

TEST_F(ConversionJobTest, FailedWriteOfTheMessageFileAbortsAndRemovesTheScratchPair)
{
    // Lines of plain size only: every write of the message file is one of its buffers.
    std::string netscape = "From - x\nSubject: Full disk\n\n";
    // The body grows past three write buffers, so the message file must be written in several
    // buffers.
    while (netscape.size() < 3 * ConverterLimits::WriteBufferBytes)
        netscape += "A line of the body that the file size limit stops before its end.\n";
    WriteFile(Dir() + "Inbox", netscape);
    // A file size limit makes the writes of the message file fail, as a full disk would.
    struct Limit {
        rlimit old{};
        // SIGXFSZ is ignored so that going past the limit makes the write fail instead of killing
        // the process; the destructor restores both the handler and the limit.
        void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
        Limit()
        {
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            // The limit is one and a half write buffers: the message file can take one buffer but
            // not two.
            small.rlim_cur = ConverterLimits::WriteBufferBytes * 3 / 2;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit()
        {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
        }
    };
    {
        const Limit limit;
        EXPECT_EQ(Fail(JobKind::ConvertNetscape, Dir() + "Inbox"), ConverterError::FileAccess);
    }
    EXPECT_EQ(status.back(), "An IO error has occurred");
    EXPECT_EQ(doing.back(), "Process aborted");
    // Only the input remains: the scratch pair and any partial output are gone.
    EXPECT_EQ(Files(), std::vector<std::string>{"Inbox"});
    EXPECT_EQ(ReadFile(Dir() + "Inbox"), netscape);
}

TEST_F(ConversionJobTest, ShortPegasusFileAbortsWithAnIoError)
{
    const std::string input = Copy("pegasus-short.pmm", "Short.pmm");
    EXPECT_EQ(Fail(JobKind::ConvertPegasus, input), ConverterError::FileAccess);
    EXPECT_EQ(status.back(), "An IO error has occurred");
    EXPECT_EQ(doing.back(), "Process aborted");
    EXPECT_EQ(Files(), std::vector<std::string>{"Short.pmm"});
}

TEST_F(ConversionJobTest, ReadErrorAbortsAndRemovesTheScratchPair)
{
    // Reading a folder fails after it was opened, as a failing disk would.
    std::filesystem::create_directory(Dir() + "Broken.pmm");
    EXPECT_EQ(Fail(JobKind::ConvertPegasus, Dir() + "Broken.pmm"), ConverterError::FileAccess);
    EXPECT_EQ(status.back(), "An IO error has occurred");
    EXPECT_EQ(Files(), std::vector<std::string>{"Broken.pmm"});
}

TEST_F(ConversionJobTest, MissingInputIsAnIoError)
{
    // A missing input creates no file at all.
    EXPECT_EQ(Fail(JobKind::ConvertEudora, Dir() + "gone.mbx"), ConverterError::FileAccess);
    EXPECT_TRUE(Files().empty());
}

TEST_F(ConversionJobTest, FailedRenameIntoPlacePutsTheInputBack)
{
    const std::string input = Copy("netscape-lf", "Inbox");
    // An empty index lets the job start; a folder in the way of the message file makes the last rename fail.
    WriteFile(Dir() + "Inbox.idx", EmptyIndex);
    std::filesystem::create_directories(Dir() + "Inbox.mbx/inside");
    EXPECT_EQ(Fail(JobKind::ConvertNetscape, input), ConverterError::FileAccess);
    // The input is back under its own name with its bytes, with no backup and no scratch pair
    // left.
    EXPECT_EQ(ReadFile(input), ReadFile(std::string(ZVK_TEST_DATA) + "/converter/netscape-lf"));
    EXPECT_FALSE(Exists(Dir() + "Inbox.bak"));
    EXPECT_FALSE(Exists(Dir() + "rendxmbx.mbx"));
    EXPECT_FALSE(Exists(Dir() + "rendxmbx.idx"));
}

TEST_F(ConversionJobTest, MoreThanTheCountHoldsStopsBeforeAnythingIsPutInPlace)
{
    std::string netscape;
    // i runs from 0 to 32767, which gives 32768 messages, one more than an int16 count can hold.
    for (int i = 0; i <= 32767; ++i)
        netscape += "From - x\nSubject: " + std::to_string(i) + "\n";
    WriteFile(Dir() + "Huge", netscape);
    EXPECT_EQ(Fail(JobKind::ConvertNetscape, Dir() + "Huge"), ConverterError::Limit);
    EXPECT_EQ(Files(), std::vector<std::string>{"Huge"});
    EXPECT_EQ(ReadFile(Dir() + "Huge"), netscape);
}

} // namespace
