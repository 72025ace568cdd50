/*
 * Drives MailboxPairWriter in a scratch directory and checks the .mbx message file and .idx index
 * it writes, both as raw bytes and through PairFile and ExpectPair. Each test calls
 * CreateTempMailbox, adds messages whole with AddMessage or piece by piece with AddLine, AddLines
 * and EndMessage, and then ends with Finish or Discard. The cases cover header field extraction,
 * cutting and charset decoding, dropped empty messages, carried marks, and the message count and
 * byte limits, whose breach throws ConverterError.
 */
#include "converter/ConverterError.h"
#include "converter/MailboxPairWriter.h"
#include "converter/OldIndexMarks.h"

#include "PairFile.h"
#include "ScratchEnvironment.h"

#include <gtest/gtest.h>

namespace {

class MailboxPairWriterTest : public ScratchEnvironment {
protected:
    // Stem is the shared path of the pair without extension; the writer is given the directory and
    // the bare name, and the files it produces are read back as Stem plus .mbx and .idx.
    std::string Stem() const { return Dir() + "pair"; }
    MailboxPairWriter NewWriter() { return MailboxPairWriter(Dir(), "pair"); }
};

TEST_F(MailboxPairWriterTest, NewPairIsOneZeroRecordAndAnEmptyMessageFile)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    writer.Finish();
    // A fresh index is one 267-byte record of zero bytes, the header record that later tests
    // compare against.
    EXPECT_EQ(ReadFile(Stem() + ".idx"), std::string(267, '\0'));
    EXPECT_EQ(ReadFile(Stem() + ".mbx"), "");
}

TEST_F(MailboxPairWriterTest, CreatingReplacesOldFiles)
{
    // The old files are longer than anything the writer will produce, so equal contents prove that
    // both were truncated and not overwritten in place.
    WriteFile(Stem() + ".mbx", "old text");
    WriteFile(Stem() + ".idx", std::string(600, 'x'));
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    writer.Finish();
    EXPECT_EQ(ReadFile(Stem() + ".idx"), std::string(267, '\0'));
    EXPECT_EQ(ReadFile(Stem() + ".mbx"), "");
}

TEST_F(MailboxPairWriterTest, OneLineMessageAndASecondOne)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    EXPECT_TRUE(writer.AddMessage({"abc"}));
    EXPECT_TRUE(writer.AddMessage({"def"}));
    writer.Finish();
    const std::string idx = ReadFile(Stem() + ".idx");
    // Each stored line ends in CR LF and each message in a NUL, so two one-line messages take 6 +
    // 6 = 12 bytes; the length is passed because the literal holds NULs.
    EXPECT_EQ(ReadFile(Stem() + ".mbx"), std::string("abc\r\n\0def\r\n\0", 12));
    ExpectPair(Stem(), {{StoredText({"abc"}), "", "", "", "", 1}, {StoredText({"def"}), "", "", "", "", 1}});
    // The header's unused bytes hold the last record, as the client's append leaves them.
    EXPECT_EQ(idx.substr(0, 244), idx.substr(2 * 267, 244));
    EXPECT_EQ(idx.substr(256, 8), idx.substr(2 * 267 + 256, 8));
    EXPECT_EQ(idx[266], 'U');
}

TEST_F(MailboxPairWriterTest, HeaderFieldsFromTheHeaderBlockOnly)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    // The lower case subject still matches. From:no-blank lacks a blank after the colon and is not
    // taken. The second To replaces the first, and the From after the blank line is body text and
    // is ignored.
    writer.AddMessage({"subject: lower case name matches", "From:no-blank@example.org", "To: first@example.org",
                       "To: second@example.org", "Date: Mon, 5 Jan 1998", "", "From: body@example.org"});
    writer.AddMessage({"From: only@example.org", "", "Subject: in the body"});
    writer.Finish();
    const PairFile pair = PairFile::Read(Stem());
    ASSERT_EQ(pair.Records.size(), 2u);
    EXPECT_EQ(pair.Records[0].Subject, "lower case name matches");
    EXPECT_EQ(pair.Records[0].From, "");
    EXPECT_EQ(pair.Records[0].To, "second@example.org");
    EXPECT_EQ(pair.Records[0].Date, "Mon, 5 Jan 1998");
    EXPECT_EQ(pair.Records[1].From, "only@example.org");
    EXPECT_EQ(pair.Records[1].Subject, "") << "no subject, although the message before had one";
}

TEST_F(MailboxPairWriterTest, FieldsAreCutToTheirCapacity)
{
    // From keeps 80 of its 100 bytes. Subject is 39 bytes plus a two-byte character, and cutting
    // at 40 would split that character, so only the 39 s remain. The Date's lone byte E9 is kept
    // as the 40th byte and the x is dropped.
    const std::string longFrom(100, 'f');
    // "é" is two bytes in UTF-8; the 40th byte would split the last one.
    std::string subject(39, 's');
    subject += "\xC3\xA9";
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    writer.AddMessage({"From: " + longFrom, "Subject: " + subject, "Date: " + std::string(39, 'd') + "\xE9x"});
    writer.Finish();
    const PairFile pair = PairFile::Read(Stem());
    ASSERT_EQ(pair.Records.size(), 1u);
    EXPECT_EQ(pair.Records[0].From, std::string(80, 'f'));
    EXPECT_EQ(pair.Records[0].Subject, std::string(39, 's'));
    EXPECT_EQ(pair.Records[0].Date, std::string(39, 'd') + "\xE9") << "a byte that is no UTF-8 is cut where it falls";
}

// The index fields hold what the client's own check writes for the same
// header: encoded words in any charset as UTF-8, folded lines unfolded, a cut
// that backs off to a character's start.
TEST_F(MailboxPairWriterTest, IndexFieldsAreTextAsTheClientsCheckWritesThem)
{
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // 日本語
    const struct {
        const char* name;
        std::vector<std::string> header;
        std::string from, subject;
    } cases[] = {
        {"iso-2022-jp word", {"Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?="}, "", nihongo},
        {"iso-8859-2 name", {"From: =?iso-8859-2?Q?=A3ukasz?= <l@x.pl>"}, "\xc5\x81ukasz <l@x.pl>", ""},
        {"koi8-r with a language", {"Subject: =?koi8-r*ru?Q?=E9=D7=C1=CE?="}, "", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"},
        {"microsoft korean label", {"Subject: =?ks_c_5601-1987?Q?=C7=D1?="}, "", "\xed\x95\x9c"},
        {"character split over two words",
         {"Subject: =?shift_jis?Q?=8A?= =?shift_jis?Q?=BF=8E=9A?="},
         "",
         "\xe6\xbc\xa2\xe5\xad\x97"},
        {"latin-1 keeps its bytes", {"Subject: =?iso-8859-1?Q?Caf=E9?="}, "", "Caf\xe9"},
        {"unknown charset keeps its bytes", {"Subject: =?x-unknown?Q?=E9t=E9?="}, "", "\xe9t\xe9"},
        {"folded from", {"From: ", "\t\"Ann Lee\" <ann@x.org>"}, "\t\"Ann Lee\" <ann@x.org>", ""},
        {"folded subject",
         {"Subject: Minutes of the", " meeting on the budget"},
         "",
         "Minutes of the meeting on the budget"},
        {"fold between words", {"Subject: =?utf-8?Q?one?=", " =?utf-8?Q?two?="}, "", "onetwo"},
        {"fold of another field", {"Subject: kept", "X-Other: a", " b"}, "", "kept"},
        {"cut backs off to a character",
         {"Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsRnxLXDhsRnxLXDhsRnxLXDhsRnxLXBsoQg==?="},
         "",
         nihongo + nihongo + nihongo + nihongo + "\xe6\x97\xa5"},
    };
    // Each case recreates the pair over the previous case's files, and the blank line and body
    // appended after the header keep every case's fields inside the header block.
    for (const auto& c : cases) {
        MailboxPairWriter writer = NewWriter();
        writer.CreateTempMailbox();
        std::vector<std::string> lines = c.header;
        lines.insert(lines.end(), {"", "body"});
        writer.AddMessage(lines);
        writer.Finish();
        const PairFile pair = PairFile::Read(Stem());
        ASSERT_EQ(pair.Records.size(), 1u) << c.name;
        EXPECT_EQ(pair.Records[0].From, c.from) << c.name;
        EXPECT_EQ(pair.Records[0].Subject, c.subject) << c.name;
    }
}

TEST_F(MailboxPairWriterTest, EmptyMessagesAreDroppedButBlankLinesInsideKept)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    // No lines, or only blank lines, means no message, and AddMessage returns false. Once a line
    // has text, its leading and trailing blank lines stay and count toward its 3 lines.
    EXPECT_FALSE(writer.AddMessage({}));
    EXPECT_FALSE(writer.AddMessage({"", ""}));
    EXPECT_TRUE(writer.AddMessage({"", "x", ""}));
    writer.Finish();
    ExpectPair(Stem(), {{StoredText({"", "x", ""}), "", "", "", "", 3}});
}

TEST_F(MailboxPairWriterTest, CarriedMarksReplaceTheDefaults)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    // Marks passed to EndMessage show up in the record in place of the defaults that the other
    // tests expect.
    const IndexMarks marks{'R', 5, 9};
    writer.AddLine("a");
    writer.EndMessage(&marks);
    writer.Finish();
    ExpectPair(Stem(), {{StoredText({"a"}), "", "", "", "", 1, 'R', 5, 9}});
}

TEST_F(MailboxPairWriterTest, MoreMessagesThanTheCountHoldsIsAnError)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    // This fills the count to 32767 messages; the next add must throw Limit and leave the count
    // where it was.
    for (int i = 0; i < 32767; ++i)
        writer.AddMessage({"m"});
    try {
        writer.AddMessage({"one too many"});
        FAIL() << "no error";
    } catch (const ConverterError& e) {
        EXPECT_EQ(e.What, ConverterError::Limit);
    }
    EXPECT_EQ(writer.MessageCount(), 32767);
}

TEST_F(MailboxPairWriterTest, MessageFileOverTheByteLimitIsAnError)
{
    MailboxPairWriter writer = NewWriter();
    // The limit is inclusive: two 6-byte messages make exactly 12 and pass, while the 4 bytes of g
    // with its CR LF and NUL would go past it.
    writer.ByteLimit = 12;
    writer.CreateTempMailbox();
    writer.AddMessage({"abc"});
    writer.AddMessage({"def"}); // exactly 12 bytes
    EXPECT_THROW(writer.AddMessage({"g"}), ConverterError);
}

// Lines of a body taken many at once are stored as if added one by one.
TEST_F(MailboxPairWriterTest, BodyLinesAtOnceAreStoredAsOneByOne)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    writer.AddLine("Subject: runs");
    EXPECT_FALSE(writer.InBody()) << "header lines are looked at one by one";
    writer.AddLine("");
    ASSERT_TRUE(writer.InBody());
    // AddLines takes a block, its line count and whether its lines end in CR LF. LF-ended lines
    // are stored with CR LF, so the record's 8 lines match eight AddLine calls.
    writer.AddLines("lf one\n\nlf three\n", 3, false);
    writer.AddLines("crlf one\r\n\r\n", 2, true);
    writer.AddLine("last");
    writer.EndMessage();
    writer.Finish();
    ExpectPair(Stem(), {{StoredText({"Subject: runs", "", "lf one", "", "lf three", "crlf one", "", "last"}), "", "",
                         "runs", "", 8}});
}

TEST_F(MailboxPairWriterTest, BodyLinesAtOnceOverTheByteLimitAreAnError)
{
    MailboxPairWriter writer = NewWriter();
    writer.ByteLimit = 20;
    writer.CreateTempMailbox();
    writer.AddLine("x");
    writer.AddLine("");
    // 5 bytes so far; 14 more (each LF becomes CR LF) and the NUL make exactly 20.
    writer.AddLines("abcde\nfghij\n", 2, false);
    EXPECT_TRUE(writer.EndMessage());
    // The limit is raised before the second message so that the 20 bytes already stored leave room
    // for it.
    writer.ByteLimit = 40;
    writer.AddLine("y");
    writer.AddLine("");
    // 25 bytes so far; 16 more and the NUL would make 42.
    EXPECT_THROW(writer.AddLines("0123456789abcd\r\n", 1, true), ConverterError);
}

TEST_F(MailboxPairWriterTest, DiscardRemovesBothFiles)
{
    MailboxPairWriter writer = NewWriter();
    writer.CreateTempMailbox();
    writer.AddMessage({"abc"});
    // Discard deletes both files even after a message has been written.
    writer.Discard();
    EXPECT_FALSE(Exists(Stem() + ".mbx"));
    EXPECT_FALSE(Exists(Stem() + ".idx"));
}

} // namespace
