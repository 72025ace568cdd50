/*
 * Checks MimeReader by feeding messages through LineReader and collecting what the reader reports
 * through its callbacks: kept text lines, attachment records together with the bytes of the files
 * they were stored in, and top header lines. Read wires up those callbacks, calls StartMessage,
 * hands each line to Line until one fails, and then calls EndMessage and Error. Most tests read a
 * message both whole and in small chunks and require the same text and parts, so that a split
 * point never changes the result. StoredTextCharset, which finds a charset in the kept header
 * lines, is checked here as well.
 */
#include "transport/DotStuffer.h"
#include "transport/LineReader.h"
#include "transport/MimeReader.h"

#include "support/ScratchEnvironment.h"

#include "platform/Charsets.h"
#include "transport/StoredTextCharset.h"
#include "transport/TransportLimits.h"

#include <QByteArray>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace {

// One reported attachment: its record as OnAttachmentStored gave it, and the bytes read back from
// its StoragePath, empty when no path was set.
struct Stored {
    TMIMEAttachment record;
    std::string bytes;
};

// partCountAtOpen gets reader.PartCount() each time a part asks for its location; ok turns false
// as soon as Line or EndMessage fails.
struct ReadResult {
    std::vector<std::string> text;
    std::vector<Stored> parts;
    std::vector<int> partCountAtOpen;
    bool ok = true;
    std::string error;
};

class MimeReading : public ScratchEnvironment {
protected:
    // Reads message (CR LF lines, without the final ".") fed in chunks of the given size.
    ReadResult Read(const std::string& message, std::size_t chunk = 0, bool store = true)
    {
        // r is returned by value after every callback that captures it by reference has run, so
        // none outlives this call.
        ReadResult r;
        MimeReader reader;
        int n = 0;
        // With store false, StoragePath stays empty. The reader then skips writing the part but
        // still reports it (see the test at 558). Stored files are named part1, part2 and so on,
        // in order.
        reader.OnAttachmentGetLocation = [&](TMIMEAttachment& a) {
            r.partCountAtOpen.push_back(reader.PartCount());
            if (store)
                a.StoragePath = Dir() + "part" + std::to_string(++n);
        };
        reader.OnAttachmentStored = [&](TMIMEAttachment& a) {
            r.parts.push_back({a, a.StoragePath.empty() ? std::string() : ReadFile(a.StoragePath)});
        };
        reader.OnText = [&](std::string_view line) { r.text.emplace_back(line); };
        reader.OnTopHeaderLine = onTopHeaderLine;
        reader.StartMessage();
        // The lines handed to the reader come without CR LF, as the kept text shows. Returning
        // false from the callback stops Feed.
        LineReader lines(1 << 20);
        // A chunk of 0 means a single Feed: the step is size + 1, so a 10-byte message gives step
        // 11 and the loop runs once, with i = 0.
        std::size_t step = chunk ? chunk : message.size() + 1;
        for (std::size_t i = 0; i < message.size() && r.ok; i += step)
            lines.Feed(std::string_view(message).substr(i, step), [&](std::string_view l) {
                r.ok = reader.Line(l);
                return r.ok;
            });
        // EndMessage is reached only when every line was accepted; it closes parts left open (see
        // 549).
        if (r.ok)
            r.ok = reader.EndMessage();
        r.error = reader.Error();
        return r;
    }

    std::function<void(std::string_view)> onTopHeaderLine;
};

// Turns every LF into CR LF and keeps any CR already present. That is why TextCases puts in its
// lone CRs and LFs only after this step.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// Header lines are kept except that encoded words are decoded. The empty line is kept, and "=" in
// the plain body stays as it is.
TEST_F(MimeReading, SinglePartTextKeepsHeaderEmptyLineAndBody)
{
    ReadResult r = Read(Crlf("From: a@b\nSubject: =?utf-8?Q?h=C3=A9?=\n\nline one\nline = two\n"));
    EXPECT_EQ(r.text, (std::vector<std::string>{"From: a@b", "Subject: h\xc3\xa9", "", "line one", "line = two"}));
    EXPECT_TRUE(r.parts.empty());
}

// The base64 text is split after 5 characters, so decoding must carry the incomplete group over to
// the next line. Three text lines equal the two header fields plus the empty line.
TEST_F(MimeReading, SinglePartBase64ImageGoesToOneFile)
{
    std::string gif = "GIF89a\x01\x00\x01\x00\x00\xff";
    std::string b64 = QByteArray::fromStdString(gif).toBase64().toStdString();
    ReadResult r = Read(Crlf("Content-Type: image/gif; name=\"dot.gif\"\nContent-Transfer-Encoding: base64\n\n" +
                             b64.substr(0, 5) + "\n" + b64.substr(5) + "\n"));
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].bytes, gif);
    EXPECT_EQ(r.parts[0].record.Size, static_cast<int>(gif.size()));
    EXPECT_EQ(r.parts[0].record.FileName, "dot.gif");
    EXPECT_EQ(r.parts[0].record.ContentType, "image/gif");
    EXPECT_EQ(r.text.size(), 3u);
}

// The first part is quoted-printable text; the next two become files. Base64 "AAEC" and "A/7/"
// decode to the bytes 00 01 02 03 FE FF. The part's filename= parameter is expected to win over
// its name=.
const std::string kMixed = Crlf(
    "Subject: mixed\n"
    "Content-Type: multipart/mixed;\n"
    "\tboundary=\"=_outer\"\n"
    "\n"
    "preamble text\n"
    "--=_outer\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "caf=C3=A9 soft=\n"
    "ly joined\n"
    "--=_outer\n"
    "Content-Type: application/octet-stream;\n"
    " name=\"../../evil.bin\"\n"
    "Content-Disposition: attachment; filename=\"data.bin\"\n"
    "Content-Description: Some data\n"
    "Content-ID: <id1>\n"
    "Content-Transfer-Encoding: BASE64\n"
    "\n"
    "AAEC\n"
    "A/7/\n"
    "--=_outer\n"
    "Content-Type: text/plain; name=notes.txt\n"
    "Content-Transfer-Encoding: Quoted-Printable\n"
    "\n"
    "x=3Dy\n"
    "last=\n"
    "--=_outer--\n"
    "epilogue\n");

// The top header stays as received. The preamble and the first part's header are left out, the
// soft break joins "soft" and "ly", and the epilogue is kept. The last part's trailing "=" leaves
// no line end, so its size is 3 + 2 + 4 = 9.
TEST_F(MimeReading, MultipartWithTextFirstAndAttachmentsInEveryChunkSize)
{
    ReadResult whole = Read(kMixed);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.text,
              (std::vector<std::string>{"Subject: mixed", "Content-Type: multipart/mixed;", "\tboundary=\"=_outer\"",
                                        "", "caf\xc3\xa9 softly joined", "epilogue"}));
    ASSERT_EQ(whole.parts.size(), 2u);
    EXPECT_EQ(whole.parts[0].bytes, std::string("\x00\x01\x02\x03\xfe\xff", 6));
    EXPECT_EQ(whole.parts[0].record.FileName, "data.bin");
    EXPECT_EQ(whole.parts[0].record.Disposition, "attachment");
    EXPECT_EQ(whole.parts[0].record.Description, "Some data");
    EXPECT_EQ(whole.parts[0].record.ContentID, "<id1>");
    EXPECT_EQ(whole.parts[1].bytes, "x=y\r\nlast");
    EXPECT_EQ(whole.parts[1].record.Size, 9);
    // Every chunk size from 1 to 64 must give the same text and part bytes as the whole read.
    for (std::size_t chunk = 1; chunk <= 64; ++chunk) {
        ReadResult r = Read(kMixed, chunk);
        EXPECT_EQ(r.text, whole.text) << chunk;
        ASSERT_EQ(r.parts.size(), whole.parts.size()) << chunk;
        for (std::size_t i = 0; i < r.parts.size(); ++i)
            EXPECT_EQ(r.parts[i].bytes, whole.parts[i].bytes) << chunk;
    }
}

// Inside a nested multipart/alternative both the text and the html parts go to files. PartCount,
// as seen at each opening, rises 2, 3, 4.
TEST_F(MimeReading, NestedAlternativeTextIsWrittenLikeAnAttachment)
{
    ReadResult r = Read(
        Crlf("Content-Type: multipart/mixed; boundary=out\n\n"
             "--out\nContent-Type: multipart/alternative; boundary=\"in\"\n\n"
             "--in\nContent-Type: text/plain\n\nplain\n"
             "--in\nContent-Type: text/html\n\n<p>html</p>\n"
             "--in--\n"
             "--out\nContent-Type: application/pdf\n\n%PDF\n"
             "--out--\n"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.parts.size(), 3u);
    EXPECT_EQ(r.partCountAtOpen, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(r.parts[0].bytes, "plain");
    EXPECT_EQ(r.parts[1].bytes, "<p>html</p>");
    EXPECT_EQ(r.parts[2].bytes, "%PDF");
}

// A 7bit first part is not decoded: "=3D" and the trailing "=" stay.
TEST_F(MimeReading, SevenBitFirstPartKeepsEqualsSigns)
{
    ReadResult r = Read(
        Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: 7bit\n\na=3D=\n--b--\n"));
    EXPECT_EQ(r.text.back(), "a=3D=");
}

// A part never closed by a delimiter is stored at EndMessage with its last CR LF. A delimiter
// takes that line end away, as in "%PDF" above.
TEST_F(MimeReading, AnUnclosedPartIsClosedAtTheEndOfTheMessage)
{
    ReadResult r = Read(
        Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nt\n--b\nContent-Type: "
             "x/y\n\nabc\n"));
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].bytes, "abc\r\n");
}

// With no storage path both parts are still reported, each with Size 0 and an empty path.
TEST_F(MimeReading, AnEmptyStoragePathSkipsThePartButReportsIt)
{
    ReadResult r = Read(kMixed, 0, false);
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].record.Size, 0);
    EXPECT_TRUE(r.parts[0].record.StoragePath.empty());
}

// Calls the reader directly. In a single-part message of a non-text type, the empty line that ends
// the header opens the file. That fails because the folder does not exist, so Line returns false
// and OnAttachmentStored is never called.
TEST_F(MimeReading, APartFileThatCannotBeCreatedIsAnError)
{
    MimeReader reader;
    reader.OnAttachmentGetLocation = [&](TMIMEAttachment& a) { a.StoragePath = Dir() + "missing/folder/part"; };
    int stored = 0;
    reader.OnAttachmentStored = [&](TMIMEAttachment&) { ++stored; };
    reader.StartMessage();
    EXPECT_TRUE(reader.Line("Content-Type: image/gif"));
    EXPECT_FALSE(reader.Line(""));
    EXPECT_NE(reader.Error().find("Cannot create"), std::string::npos);
    EXPECT_EQ(stored, 0);
}

TEST_F(MimeReading, NestingPastTheLimitIsKeptAsTheBodyOfThePartHoldingIt)
{
    // Builds 41 nested multipart levels, b0 to b40, with text only at the deepest.
    std::string msg = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= 40; ++i)
        msg += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) +
               "\r\n\r\n";
    msg += "deep text\r\n";
    // Past the reader's nesting limit nothing more is parsed: the inner delimiters such as
    // "--b34", and the text, end up as raw bytes of one multipart/mixed file.
    ReadResult r = Read(msg);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].record.ContentType, "multipart/mixed");
    EXPECT_NE(r.parts[0].bytes.find("--b34\r\n"), std::string::npos);
    EXPECT_NE(r.parts[0].bytes.find("deep text"), std::string::npos);
}

TEST_F(MimeReading, NulBecomesABlankAndADecodedLineBreakEndsALine)
{
    // The explicit length, 14 + 45 + 2 + 11 = 72, keeps the NUL that a plain literal would end at.
    // A decoded =00 becomes a blank, and a decoded =0D ends the line, so "z" is a line of its own.
    ReadResult r = Read(
        std::string("Subject: a\0b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nx=00y=0Dz\r\n", 72));
    EXPECT_EQ(r.text[0], "Subject: a b");
    EXPECT_EQ(r.text[3], "x y");
    EXPECT_EQ(r.text.back(), "z");
    // A plain line is handed on as received unless such a byte is in it.
    r = Read(std::string("Subject: s\r\n\r\nplain\r\nx\0y\r\n", 26));
    ASSERT_EQ(r.text.size(), 4u);
    EXPECT_EQ(r.text[2], "plain");
    EXPECT_EQ(r.text[3], "x y");
}

TEST_F(MimeReading, QuotedPrintableStateIsResetAtEveryNewPart)
{
    // The first part ends in a soft break; its text must not leak into the next part.
    ReadResult r = Read(
        Crlf("Content-Type: multipart/mixed; boundary=b\n\n"
             "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nfirst=\n"
             "--b\nContent-Type: x/y\nContent-Transfer-Encoding: quoted-printable\n\nsecond\n--b--\n"));
    // "first" is handed on when its part ends. The second part's decoding starts fresh, so its
    // file holds only "second".
    EXPECT_EQ(r.text.back(), "first");
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].bytes, "second");
}

TEST_F(MimeReading, AMessageMadeByMpackGivesBackItsFile)
{
    // Skipped when the packer program at that path is absent.
    if (!std::filesystem::exists("/usr/bin/mpack"))
        GTEST_SKIP() << "mpack is not installed";
    std::string original;
    for (int i = 0; i < 70000; ++i)
        original.push_back(static_cast<char>((i * 7919) >> 3));
    WriteFile(Dir() + "data.bin", original);
    QProcess p;
    p.start("/usr/bin/mpack", {"-s", "packed", "-o", QString::fromStdString(Dir() + "out.eml"),
                               QString::fromStdString(Dir() + "data.bin")});
    ASSERT_TRUE(p.waitForFinished(10000));
    ReadResult r = Read(Crlf(ReadFile(Dir() + "out.eml")), 333);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].bytes, original);
    EXPECT_EQ(r.parts[0].record.FileName, "data.bin");
    EXPECT_EQ(r.parts[0].record.Disposition, "inline");
}

// The lines after the first empty one.
Lines Body(const Lines& text)
{
    // Everything after the first empty line; a list with no empty line gives no body.
    auto empty = std::find(text.begin(), text.end(), std::string());
    return empty == text.end() ? Lines{} : Lines(empty + 1, text.end());
}

// Lines for a failure message; a long one only by its length and its ends.
std::string Shown(const Lines& lines)
{
    // Lines longer than 80 are shown by their first 20 bytes, their length and their last 20
    // bytes.
    std::string out;
    for (const std::string& l : lines) {
        out += out.empty() ? "[" : ", ";
        if (l.size() <= 80)
            out += ::testing::PrintToString(l);
        else
            out += ::testing::PrintToString(l.substr(0, 20)) + "..." + std::to_string(l.size()) + " bytes..." +
                   ::testing::PrintToString(l.substr(l.size() - 20));
    }
    return out + "]";
}

// Base64 text whose one line is exactly as long as a line may be: the
// decoder's output stops right at the line's end, before its break arrives.
std::string Base64TextOfALineAtTheLimit()
{
    // With the "x" line before it the first run decodes to whole 3-byte groups.
    const std::string first = "x\n" + std::string(TransportLimits::kMaxLineLength, 'a');
    // The encoded text is cut below into lines of 65536 characters. That is a multiple of 4, so
    // each line decodes to 49152 whole bytes.
    std::string encoded = QByteArray::fromStdString(first).toBase64().toStdString();
    std::string message = "Content-Transfer-Encoding: base64\n\n";
    // Long encoded lines keep the row quick: the reader searches the text it
    // holds again at each encoded line.
    constexpr std::size_t kEncodedLine = 64 * 1024;
    for (std::size_t at = 0; at < encoded.size(); at += kEncodedLine)
        message += encoded.substr(at, kEncodedLine) + "\n";
    // "\nend\n" is encoded as a run of its own, after the long one.
    return message + QByteArray("\nend\n").toBase64().toStdString() + "\n";
}

struct TextCase {
    const char* name;
    std::string message; // LF lines, made CR LF; <CR> and <LF> stand for lone ones
    Lines body;          // what is kept below the header
    Lines partBytes;     // each stored part's bytes
};

class TextCases : public MimeReading, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextCases, KeptTextAndPartsInEveryChunkSize)
{
    // Each case is read whole and in chunks of 1, 2, 3 and 7 bytes, and both the body below the
    // header and the stored part bytes are compared.
    const TextCase& c = GetParam();
    std::string message = Crlf(c.message);
    // "<CR>" and "<LF>" are 4 characters each, hence the replace length. Replacing them after Crlf
    // keeps them as lone bytes.
    for (auto [mark, byte] : {std::pair{"<CR>", "\r"}, std::pair{"<LF>", "\n"}})
        for (std::size_t at; (at = message.find(mark)) != std::string::npos;)
            message.replace(at, 4, byte);
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7)}) {
        ReadResult r = Read(message, chunk);
        ASSERT_TRUE(r.ok) << r.error;
        const Lines body = Body(r.text);
        EXPECT_TRUE(body == c.body) << "chunk " << chunk << ": " << Shown(body) << " where " << Shown(c.body)
                                    << " was due";
        Lines bytes;
        for (const Stored& p : r.parts)
            bytes.push_back(p.bytes);
        EXPECT_EQ(bytes, c.partBytes) << "chunk " << chunk;
    }
}

const std::string kTextType = "Content-Type: text/plain\n";

// The cases require several things. Base64 text is rebuilt into whole lines wherever the encoding
// is cut, and stops at its padding. Lone CR and LF end lines of text but stay raw in a single-part
// file. A delimiter must begin its line and may be followed only by blanks and tabs. A boundary
// can be given in extended or sectioned form. A declared boundary that never appears leaves the
// body as text. Text in another charset is kept as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    MailOfOtherPrograms, TextCases,
    ::testing::Values(
        TextCase{"base64_text_split_anywhere_gives_its_own_lines",
                 "Content-Transfer-Encoding: base64\n\nb25lDQp0\nd28NCnRocmVl\n",
                 {"one", "two", "three"},
                 {}},
        TextCase{"base64_text_with_lone_lf_and_a_final_break",
                 "Content-Transfer-Encoding: base64\n\nYQpiCg==\n",
                 {"a", "b"},
                 {}},
        TextCase{"base64_crlf_cut_between_encoded_lines",
                 "Content-Transfer-Encoding: base64\n\neGEN\nCmJj\n",
                 {"xa", "bc"},
                 {}},
        TextCase{"base64_text_ending_in_crlf", "Content-Transfer-Encoding: base64\n\nYQ0KYg0K\n", {"a", "b"}, {}},
        TextCase{"base64_text_ends_at_its_padding",
                 "Content-Transfer-Encoding: base64\n\nYQpi\nYw== ignored\nZA==\n",
                 {"a", "bc"},
                 {}},
        TextCase{"base64_part_ends_at_its_padding",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: a/b\n"
                 "Content-Transfer-Encoding: base64\n\nAAE=\nCg== ignored\n--b--\n",
                 {},
                 {std::string("\0\1", 2)}},
        TextCase{"long_base64_line_without_breaks_in_pieces",
                 "Content-Transfer-Encoding: base64\n\nQUFBQUFBQUFBQUFBQUFB\nQUFBQUFBQUFBQUFBQUFB\nCg==\n",
                 {std::string(30, 'A')},
                 {}},
        TextCase{"base64_first_part_then_a_file",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: base64\n\n"
                 "aGk=\n--b\nContent-Type: a/b\nContent-Transfer-Encoding: base64\n\nAAE=\n--b--\nafter\n",
                 {"hi", "after"},
                 {std::string("\0\1", 2)}},
        TextCase{"base64_text_line_of_exactly_the_limit_stays_one_line",
                 Base64TextOfALineAtTheLimit(),
                 {"x", std::string(TransportLimits::kMaxLineLength, 'a'), "end"},
                 {}},
        TextCase{"lone_cr_and_lf_end_lines_of_plain_text", "\none<CR>two<LF>three\n", {"one", "two", "three"}, {}},
        TextCase{"cr_before_the_line_end_makes_no_extra_line", "\none<CR>\ntwo\n", {"one", "two"}, {}},
        TextCase{"escape_and_shift_bytes_are_text",
                 "Content-Transfer-Encoding: quoted-printable\n\n"
                 "=1B$B$3=1B(B \x0e!\x0f\n",
                 {"\x1b$B$3\x1b(B \x0e!\x0f"},
                 {}},
        TextCase{"boundary_ends_a_part_header",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\n" + kTextType +
                     "--b\nContent-Type: a/b; name=x\nContent-Transfer-Encoding: base64\nAAE=\n--b--\n",
                 {},
                 {std::string("\0\1", 2)}},
        TextCase{"lone_cr_and_lf_stay_in_the_file_of_a_single_part",
                 "Content-Type: application/octet-stream\n\na<CR>b<LF>c\n",
                 {},
                 {"a\rb\nc\r\n"}},
        TextCase{"part_header_ended_by_the_end_of_the_message",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\n" + kTextType +
                     "\nt\n--b\nContent-Type: a/b; name=x.bin\nContent-Transfer-Encoding: base64\n",
                 {"t"},
                 {""}},
        TextCase{"text_line_ends_a_part_header",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\nfirst\n second\n--b\nContent-Type: a/b\n"
                 "Subject line\n--b--\n",
                 {"first", " second"},
                 {"Subject line"}},
        TextCase{"top_header_ended_by_its_boundary",
                 "Content-Type: multipart/alternative; boundary=a\n--a\n" + kTextType +
                     "\nplain\n--a\n"
                     "Content-Type: text/html\n\n<p>html</p>\n--a--\n",
                 {"plain"},
                 {"<p>html</p>"}},
        TextCase{"top_header_ended_by_text", "Subject: s\nthis is text\n", {"this is text"}, {}},
        TextCase{"outer_boundary_closes_empty_and_unclosed_inner_levels",
                 "Content-Type: multipart/mixed; boundary=o\n\n--o\n" + kTextType +
                     "\nt\n"
                     "--o\nContent-Type: multipart/mixed; boundary=i\n\n--i--\n"
                     "--o\nContent-Type: multipart/mixed; boundary=j\n\n--j\nContent-Type: a/b\n\nin j\n"
                     "--o\nContent-Type: a/c\n\nlast\n--o--\n",
                 {"t"},
                 {"in j", "last"}},
        TextCase{"repeated_boundaries_make_no_empty_files",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\n\n--b\n\n\n"
                 "--b\n\nheaderless\n--b--\n",
                 {},
                 {"headerless"}},
        TextCase{"delimiter_begins_its_line_trailing_blanks_allowed",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\n" + kTextType +
                     "\nsee --b-- here\n---b\n  --b  \n\t--b\n"
                     "--b \t\nContent-Type: a/b\n\nx\n--b-- \n",
                 {"see --b-- here", "---b", "  --b  ", "\t--b"},
                 {"x"}},
        TextCase{"boundary_in_the_extended_form",
                 "Content-Type: multipart/mixed; boundary*=us-ascii'en'%3Dx\n\n--=x\n" + kTextType +
                     "\nhi\n--=x\nContent-Type: a/b\n\nfile\n--=x--\n",
                 {"hi"},
                 {"file"}},
        TextCase{"boundary_in_extended_sections",
                 "Content-Type: multipart/mixed; boundary*0=ab; boundary*1=cd\n\n--abcd\n" + kTextType +
                     "\nhi\n--abcd--\n",
                 {"hi"},
                 {}},
        TextCase{"no_delimiter_of_the_declared_boundary_keeps_the_body",
                 "Content-Type: multipart/mixed; boundary=abc123\n\n--abc\n" + kTextType + "\nhello\n--abc--\n",
                 {"--abc", "Content-Type: text/plain", "", "hello", "--abc--"},
                 {}},
        TextCase{"text_after_the_boundary_on_its_line_is_no_delimiter",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b x\nhello\n--b-- y\n",
                 {"--b x", "hello", "--b-- y"},
                 {}},
        TextCase{"multipart_without_delimiter_decodes_the_top_encoding",
                 "Content-Type: multipart/mixed; boundary=b\nContent-Transfer-Encoding: quoted-printable\n\n"
                 "caf=C3=A9\n",
                 {"caf\xc3\xa9"},
                 {}},
        TextCase{"first_part_multipart_never_opens_is_the_text",
                 "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
                 "Content-Type: multipart/alternative; boundary=i\n\ninner\n--o\nContent-Type: a/b\n\nf\n--o--\n",
                 {"inner"},
                 {"f"}},
        TextCase{"later_multipart_never_opens_is_a_file",
                 "Content-Type: multipart/mixed; boundary=o\n\n--o\n" + kTextType +
                     "\nt\n--o\nContent-Type: multipart/related; boundary=i\n\none\ntwo\n--o--\n",
                 {"t"},
                 {"one\r\ntwo"}},
        TextCase{"inner_multipart_never_opens_to_the_end",
                 "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
                 "Content-Type: multipart/alternative; boundary=i\n\ninner\n",
                 {"inner"},
                 {}},
        TextCase{"first_text_part_in_another_charset_is_kept_as_utf8",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; charset=koi8-r\n\n"
                 "\xf0\xd2\xc9\xd7\xc5\xd4\n--b--\nepilogue\n",
                 {"Привет", "epilogue"},
                 {}},
        TextCase{"unindented_fold_in_the_top_header",
                 "Content-Type: multipart/mixed;\nboundary=b\nSubject: s\n\n--b\n" + kTextType +
                     "\nhi\n--b\nContent-Type: a/b\n\nx\n--b--\n",
                 {"hi"},
                 {"x"}},
        TextCase{"two_lines_that_are_no_fields_end_the_top_header",
                 "Subject: s\nnot a field\nnor this\n\nbody\n",
                 {"not a field", "nor this", "", "body"},
                 {}},
        TextCase{"no_field_line_then_the_empty_line_ends_the_top_header",
                 "Subject: s\nnot a field\n\nbody\n",
                 {"not a field", "", "body"},
                 {}},
        TextCase{"text_after_the_last_boundary_is_plain",
                 "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: a/b\n"
                 "Content-Transfer-Encoding: base64\n\nAAE=\n--b--\nepilogue=20text\n",
                 {"epilogue=20text"},
                 {std::string("\0\1", 2)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The koi8-r first part is kept as UTF-8, so StoredTextCharset gives "". A sender's own text-type
// line in the older reader's form is kept as it came but gives no charset.
TEST_F(MimeReading, AMultipartMessageKeepsItsHeaderAsReceivedAndItsTextAsUtf8)
{
    ReadResult r = Read(
        Crlf("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\npreamble\n--b\n"
             "Content-Type: text/plain; charset=koi8-r; format=flowed\n\n\xf4\xc5\xcb\xd3\xd4\n--b--\n"));
    EXPECT_EQ(r.text, (Lines{"Subject: s", "Content-Type: multipart/mixed; boundary=b", "", "Текст"}));
    EXPECT_EQ(StoredTextCharset(r.text), "");
    // A sender's own line of an older reader's form stays as it came, and is not believed.
    r = Read(
        Crlf("Content-Type: multipart/mixed; boundary=b\nX-Zelvik-Text-Type: text/plain; charset=koi8-r\n\n"
             "--b\nContent-Type: a/b\n\nx\n--b--\nCaf\xc3\xa9\n"));
    EXPECT_EQ(r.text, (Lines{"Content-Type: multipart/mixed; boundary=b",
                             "X-Zelvik-Text-Type: text/plain; charset=koi8-r", "", "Caf\xc3\xa9"}));
    EXPECT_EQ(StoredTextCharset(r.text), "");
}

// A byte order mark is dropped only before the first field. An unindented line after a field is
// kept as a fold, with a leading blank. A first line that is no field makes the whole message
// text, after an empty line. Lines after the header never reach OnTopHeaderLine.
TEST_F(MimeReading, TopHeaderLinesOfOldMailers)
{
    struct Case {
        const char* name;
        std::string message;
        Lines text;
        Lines topLines; // as OnTopHeaderLine gives them
    } cases[] = {
        {"byte_order_mark_before_the_first_field",
         "\xEF\xBB\xBF"
         "From: a@b\nSubject: s\n\nbody\n",
         {"From: a@b", "Subject: s", "", "body"},
         {"From: a@b", "Subject: s", ""}},
        {"byte_order_mark_only_at_the_start",
         "Subject: s\n\n\xEF\xBB\xBF"
         "body\n",
         {"Subject: s", "",
          "\xEF\xBB\xBF"
          "body"},
         {"Subject: s", ""}},
        {"unindented_fold_joins_the_field_before_it",
         "Subject: one\ntwo\nFrom: a@b\n\nbody\n",
         {"Subject: one", " two", "From: a@b", "", "body"},
         {"Subject: one", " two", "From: a@b", ""}},
        {"a_fold_after_the_unindented_one",
         "Subject: one\ntwo\n three\n\nbody\n",
         {"Subject: one", " two", " three", "", "body"},
         {"Subject: one", " two", " three", ""}},
        {"no_field_first_is_text", "not a field\nSubject: s\n", {"", "not a field", "Subject: s"}, {}},
        {"no_field_at_the_end_is_text", "Subject: s\nlast words\n", {"Subject: s", "", "last words"}, {"Subject: s"}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
            Lines top;
            // Set before each Read, which hands it to the reader.
            onTopHeaderLine = [&](std::string_view l) { top.emplace_back(l); };
            const ReadResult r = Read(Crlf(c.message), chunk);
            EXPECT_TRUE(r.ok) << c.name;
            EXPECT_EQ(r.text, c.text) << c.name << " chunk " << chunk;
            EXPECT_EQ(top, c.topLines) << c.name << " chunk " << chunk;
        }
    }
}

// Only lines before the first empty one are read. A single-part Content-Type gives its charset,
// even when folded. For a multipart message the older reader's line counts only as the header's
// last line, and not above UTF-8 text.
TEST(StoredTextCharset, ReadsTheHeaderOfTheKeptText)
{
    struct Case {
        const char* name;
        Lines text;
        std::string charset;
    } cases[] = {
        {"single_part", {"Content-Type: text/plain; charset=euc-kr", "", "x"}, "euc-kr"},
        {"folded", {"Content-Type: text/plain;", "\tcharset=\"big5\"", ""}, "big5"},
        // Mailboxes whose older reader named the kept text's charset in the header's last line.
        {"older_reader_line",
         {"Content-Type: multipart/mixed; boundary=b", "X-Zelvik-Text-Type: text/plain; charset=\"gbk\"", "",
          "\xc4\xe3\xba\xc3"},
         "gbk"},
        {"older_reader_line_above_7bit_shifts",
         {"Content-Type: multipart/mixed; boundary=b", "X-Zelvik-Text-Type: text/plain; charset=\"iso-2022-jp\"", "",
          "\x1b$B$3\x1b(B"},
         "iso-2022-jp"},
        {"older_reader_line_and_a_senders_own_above_it",
         {"Content-Type: multipart/mixed; boundary=b", "X-Zelvik-Text-Type: text/plain; charset=\"utf-16\"",
          "X-Zelvik-Text-Type: text/plain; charset=\"koi8-r\"", "", "\xf4\xc5"},
         "koi8-r"},
        {"senders_line_above_utf8_text",
         {"Content-Type: multipart/mixed; boundary=b", "X-Zelvik-Text-Type: text/plain; charset=\"koi8-r\"", "",
          "Caf\xc3\xa9"},
         ""},
        {"senders_line_not_last",
         {"X-Zelvik-Text-Type: text/plain; charset=\"koi8-r\"", "Content-Type: multipart/mixed; boundary=b", "",
          "\xf4\xc5"},
         ""},
        {"multipart_text_is_utf8", {"Content-Type: multipart/mixed; boundary=b; charset=koi8-r", "", "x"}, ""},
        {"line_of_a_single_part_message_is_not_ours",
         {"X-Zelvik-Text-Type: text/plain; charset=\"koi8-r\"", "Content-Type: text/plain; charset=utf-8", ""},
         "utf-8"},
        {"body_lines_not_read", {"Subject: s", "", "Content-Type: text/plain; charset=x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredTextCharset(c.text), c.charset) << c.name;
}

// Every file in the test data's mime and charsets folders must read the same whole and in chunks
// of 1 to 40 bytes, including each part's file name.
TEST_F(MimeReading, EveryFixtureReadsTheSameInEveryChunkSize)
{
    for (const char* folder : {"/mime", "/charsets"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ZVK_TEST_DATA) + folder)) {
            const std::string message = Crlf(ReadFile(entry.path().string()));
            const ReadResult whole = Read(message);
            ASSERT_TRUE(whole.ok) << entry.path() << whole.error;
            for (std::size_t chunk = 1; chunk <= 40; ++chunk) {
                const ReadResult r = Read(message, chunk);
                EXPECT_EQ(r.text, whole.text) << entry.path() << " chunk " << chunk;
                ASSERT_EQ(r.parts.size(), whole.parts.size()) << entry.path() << " chunk " << chunk;
                for (std::size_t i = 0; i < r.parts.size(); ++i) {
                    EXPECT_EQ(r.parts[i].bytes, whole.parts[i].bytes) << entry.path() << " chunk " << chunk;
                    EXPECT_EQ(r.parts[i].record.FileName, whole.parts[i].record.FileName) << entry.path();
                }
            }
        }
}

} // namespace
