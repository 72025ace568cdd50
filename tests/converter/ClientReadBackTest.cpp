// The client's own mailbox store reads what the utility writes, and the
// utility repairs what the client wrote.

#include "converter/FenlowJob.h"

#include "platform/TextCodec.h"
#include "tests/store/MailboxTestSupport.h"
#include "transport/EncodedWords.h"

#include <gtest/gtest.h>

namespace {

class ClientReadBackTest : public MailboxTest {
protected:
    // Copies a fixture into the mailbox folder; returns its path.
    std::string Copy(const std::string& fixture, const std::string& name)
    {
        WriteFile(Folder() + name, ReadFile(std::string(ZVK_TEST_DATA) + "/converter/" + fixture));
        return Folder() + name;
    }

    struct Seen {
        std::string From, Subject;
        char Flag;
        std::vector<std::string> Text;
    };

    // Every message of mailbox "work" as the store reads it.
    std::vector<Seen> ReadWork()
    {
        std::vector<Seen> seen;
        box->SetCurrentMailBoxName("work");
        for (std::int32_t n = 1; n <= box->CurrentMailBoxMessages(); ++n) {
            box->SetMsg_Number(n);
            box->LoadMessageText();
            seen.push_back({box->Msg_From, box->Msg_Subject, box->Msg_Flag, box->Msg_Text});
        }
        return seen;
    }
};

struct ReadBackCase {
    const char* Name;
    JobKind Kind;
    const char* Fixture;
    const char* Input;
};

const ReadBackCase Cases[] = {
    {"eudora", JobKind::ConvertEudora, "eudora-lf.mbx", "work.mbx"},
    {"netscape", JobKind::ConvertNetscape, "netscape-crlf", "work"},
    {"pegasus", JobKind::ConvertPegasus, "pegasus-crlf.pmm", "work.pmm"},
};

class ConvertedMailboxTest : public ClientReadBackTest, public ::testing::WithParamInterface<ReadBackCase> {};

// The client made the empty mailbox "work"; the conversion fills it (an
// Eudora file takes the place of its empty message file).
TEST_P(ConvertedMailboxTest, StoreReadsEveryMessageAndCanAppend)
{
    const ReadBackCase& c = GetParam();
    ASSERT_EQ(Idx("work").size(), 267u);
    FenlowJob().Run(c.Kind, Copy(c.Fixture, c.Input));
    EXPECT_EQ(PairProblems(Folder(), "work"), "");

    const std::vector<Seen> seen = ReadWork();
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.Flag, 'U');
        EXPECT_FALSE(s.Subject.empty());
        ASSERT_FALSE(s.Text.empty());
        for (const std::string& line : s.Text)
            EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << line;
    }
    EXPECT_EQ(seen.back().Text.back(), c.Kind == JobKind::ConvertPegasus    ? "last line"
                                       : c.Kind == JobKind::ConvertNetscape ? "Reply"
                                                                            : "Second body");

    Append(5, {"Subject: added by the client", "", "x"}, "added");
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_EQ(ReadWork().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertedMailboxTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// What the client's check makes of a header field: its folded lines joined,
// its words decoded, cut to the index field's capacity.
std::string CheckReading(const std::vector<std::string>& text, const std::string& name, std::size_t capacity)
{
    std::string value;
    bool in = false;
    for (const std::string& line : text) {
        if (line.empty())
            break;
        if (in && (line[0] == ' ' || line[0] == '\t')) {
            value += line;
            continue;
        }
        in = line.compare(0, name.size(), name) == 0;
        if (in)
            value = line.substr(name.size());
    }
    return CutToCapacity(HeaderText(value), capacity);
}

// Names and subjects in other charsets and folded fields read in the
// converted mailbox as the client's own check reads them.
TEST_F(ClientReadBackTest, IndexFieldsReadAsTheClientsCheckReadsTheirHeader)
{
    FenlowJob().Run(JobKind::ConvertNetscape, Copy("netscape-charsets", "work"));
    const std::vector<Seen> seen = ReadWork();
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.From, CheckReading(s.Text, "From: ", 80));
        EXPECT_EQ(s.Subject, CheckReading(s.Text, "Subject: ", 40));
    }
    EXPECT_EQ(seen[0].From, "\xe5\xb0\x8f\xe6\x9e\x97\xe5\xa4\xaa\xe9\x83\x8e <kobayashi@example.jp>");
    EXPECT_EQ(seen[1].From, "\xc5\x81ukasz Nowak <lukasz@example.pl>");
    EXPECT_EQ(seen[2].From, "\t\"Ann Example\" <ann@example.org>");
    EXPECT_EQ(seen[2].Subject, "Minutes of the meeting on the budget for");
}

TEST_F(ClientReadBackTest, RepairOfAClientMailboxKeepsFlagsAndReturnsDeletedTexts)
{
    Append(5, {"Subject: one", "", "1"}, "one");
    Append(5, {"Subject: two", "", "2"}, "two");
    Append(5, {"Subject: three", "", "3"}, "three");
    box->SetCurrentMailBoxName("work");
    box->SetMsg_Number(3);
    box->SetMessageFlag('R');
    box->SetMsg_Number(2);
    box->DeleteMessage(); // its text stays in the message file as trash
    // Damage the index: its header no longer counts the messages.
    std::string idx = Idx("work");
    idx[264] = idx[265] = '\x7f';
    WriteFile(Folder() + "work.idx", idx);

    FenlowJob().Run(JobKind::RepairIndex, Folder() + "work.mbx");
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_EQ(ReadFile(Folder() + "work.idx.bak"), idx);
    const std::vector<Seen> seen = ReadWork();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Subject, "one");
    EXPECT_EQ(seen[1].Subject, "two");
    EXPECT_EQ(seen[1].Flag, 'U') << "the deleted text comes back unread";
    EXPECT_EQ(seen[2].Subject, "three");
    EXPECT_EQ(seen[2].Flag, 'R');
    EXPECT_EQ(seen[2].Text, (std::vector<std::string>{"Subject: three", "", "3"}));
}

} // namespace
