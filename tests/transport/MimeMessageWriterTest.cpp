// The message writer read as a stream, without a socket.
#include "transport/MimeMessageWriter.h"
#include "transport/SendMailCodes.h"

#include "support/ScratchEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Builds test messages, drives MimeMessageWriter until it finishes, and keeps what it reported.
// infos and error are members that Write fills, and Write never clears infos, so a test that calls
// Write twice sees the events of both runs.
class MessageWriting : public ScratchEnvironment {
protected:
    // Write passes the fixed boundary "=_B" so multipart output can be compared byte for byte.
    // Afterwards error holds the writer's Error(), and *ok, when given, is true only when that
    // error is empty.
    std::string Write(OutgoingMessage m, bool* ok = nullptr)
    {
        MimeMessageWriter w(std::move(m), "=_B");
        // Each OnInfo event is kept as "<code> <text>" so a test can compare the whole sequence at
        // once.
        w.OnInfo = [this](int i, const std::string& t) { infos.push_back(std::to_string(i) + " " + t); };
        std::string out;
        // Next appends its piece to out itself, so the loop body is empty; it returns false once
        // the message is finished or has failed.
        while (w.Next(out)) {
        }
        error = w.Error();
        if (ok)
            *ok = error.empty();
        return out;
    }

    // A 7-bit message with one named recipient in "address|display name" form and a fixed Date
    // header, so the expected output does not depend on the clock.
    OutgoingMessage Basic()
    {
        OutgoingMessage m;
        m.FromName = "Alice";
        m.FromAddress = "alice@example.org";
        m.To = {"bob@example.org|Bob"};
        m.Subject = "Hi";
        m.Text = {"line one", "line two"};
        m.Headers = {"Date: Tue, 15 Dec 2026 10:00:00 +0000"};
        return m;
    }

    // Writes bytes into the scratch directory and points the attachment at that file. With the
    // default aeAuto the writer picks the encoding, as in the ChooseEncoding cases below.
    TSendAttachment File(const std::string& name, const std::string& bytes, std::uint8_t enc = aeAuto)
    {
        WriteFile(Dir() + name, bytes);
        TSendAttachment a;
        a.FilePath = Dir() + name;
        a.Encoding = enc;
        return a;
    }

    std::vector<std::string> infos;
    std::string error;
};

TEST_F(MessageWriting, SevenBitTextMessageHasTheHeaderSequence)
{
    // Fields come in a fixed order: From, To, Subject, Mime-Version, Content-Type, then the
    // caller's headers, then the empty line. Pure 7-bit text gets no Content-Transfer-Encoding
    // line, and each text line ends in CR LF.
    EXPECT_EQ(Write(Basic()),
              "From: Alice <alice@example.org>\r\n"
              "To: Bob <bob@example.org>\r\n"
              "Subject: Hi\r\n"
              "Mime-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
              "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n"
              "\r\n"
              "line one\r\nline two\r\n");
    // Both events carry 20, which is the body's length: 8 + 2 + 8 + 2 bytes for the two lines and
    // their CR LFs.
    EXPECT_EQ(infos, (std::vector<std::string>{"10 20", "11 20"}));
}

// One byte above 127 is enough to switch the text to utf-8 with quoted-printable, and blanks
// inside the line come out as "=20".
TEST_F(MessageWriting, EightBitTextIsQuotedPrintableUtf8)
{
    OutgoingMessage m = Basic();
    m.Text = {"caf\xc3\xa9 au lait"};
    std::string out = Write(m);
    EXPECT_NE(
        out.find("Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"),
        std::string::npos);
    // The text's line end is a line break of the encoding, not "=0D=0A".
    EXPECT_EQ(out.substr(out.find("\r\n\r\n")), "\r\n\r\ncaf=C3=A9=20au=20lait\r\n");
}

// The lines of a quoted-printable body, decoded as RFC 2045 6.7 reads them.
std::string DecodedQuotedPrintable(const std::string& body)
{
    // Splits the body on CR LF and checks that each encoded line is at most 76 characters. A
    // trailing '=' marks a soft break: it is dropped and the next line joins this one. Each "=XX"
    // becomes one byte.
    std::string text;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find("\r\n", at);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(at, end - at);
        EXPECT_LE(line.size(), 76u) << line;
        const bool soft = !line.empty() && line.back() == '=';
        if (soft)
            line.pop_back();
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Only an '=' with two more characters after it is decoded; a shorter tail is copied
            // as it stands.
            if (line[i] == '=' && i + 2 < line.size()) {
                text.push_back(static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                text.push_back(line[i]);
            }
        }
        // A hard break adds CR LF unless the line ran to the body's very end. For example, "a\r\n"
        // gives end = 1 < 3, so the result is "a\r\n".
        if (!soft && end < body.size())
            text += "\r\n";
        at = end + 2;
    }
    return text;
}

// Each row must round-trip: the decoded body equals the lines joined with CR LF, no line end is
// encoded as "=0D=0A", and the body still ends in CR LF.
TEST_F(MessageWriting, QuotedPrintableTextHasHardLineBreaksAndSoftOnesWithin76)
{
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } rows[] = {
        {"short lines", {"Hallo Bob,", "Zweite Zeile f\xc3\xbcr dich"}},
        {"a blank before the line end", {"ends with a blank ", "\xc3\xa4"}},
        {"a long line", {std::string(300, 'a') + "\xc3\xa9" + std::string(100, ' ') + "z", "next"}},
        {"an empty line between", {"\xc3\xa9", "", "last"}},
        // The text goes out in pieces of 64 KiB: this line end is split between two.
        {"a line end across two pieces", {std::string(65535, 'q'), "\xc3\xa9"}},
    };
    for (const auto& r : rows) {
        OutgoingMessage m = Basic();
        m.Text = r.lines;
        const std::string out = Write(m);
        const std::string body = out.substr(out.find("\r\n\r\n") + 4);
        EXPECT_EQ(body.find("=0D=0A"), std::string::npos) << r.name;
        std::string text;
        for (const std::string& l : r.lines)
            text += l + "\r\n";
        EXPECT_EQ(DecodedQuotedPrintable(body), text) << r.name;
        EXPECT_TRUE(body.ends_with("\r\n")) << r.name;
    }
}

std::string Repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Only header lines that hold an encoded word ("=?") are held to 76 characters. The To name, with
// an 8-bit byte and 70 'n's, must fold as well.
TEST_F(MessageWriting, HeaderLinesWithEncodedWordsFoldWithin76)
{
    const struct {
        const char* name;
        std::string subject;
    } rows[] = {
        {"one word of the longest length", std::string(20, 'x') + "\xc3\xa9" + std::string(40, 'y')},
        {"words and plain text", std::string(60, 'x') + " " + Repeated("\xc3\xa9", 40)},
        {"letters only outside ASCII", Repeated("\xc3\xbc", 60)},
    };
    for (const auto& r : rows) {
        OutgoingMessage m = Basic();
        m.Subject = r.subject;
        m.To = {"bob@example.org|B\xc3\xb6" "b " + std::string(70, 'n')};
        const std::string out = Write(m);
        // The cut keeps the last field's CR LF, so every find in the loop below reaches a line
        // end.
        const std::string header = out.substr(0, out.find("\r\n\r\n") + 2);
        for (std::size_t at = 0; at < header.size();) {
            const std::size_t end = header.find("\r\n", at);
            const std::string line = header.substr(at, end - at);
            if (line.find("=?") != std::string::npos) {
                EXPECT_LE(line.size(), 76u) << r.name << ": " << line;
            }
            at = end + 2;
        }
        // The first word fits beside the name: a fold there would leave a blank before the text.
        EXPECT_NE(header.find("\r\nSubject: =?UTF-8?Q?"), std::string::npos) << r.name << ": " << header;
    }
}

// The rows show charset=utf-8 is added only for a text type, matched without regard to case, whose
// bytes are valid UTF-8 with 8-bit content and which names no charset yet. The 65535 'a' row puts
// the two-byte sequence at indices 65535 and 65536.
TEST_F(MessageWriting, UtfEightTextAttachmentsAreLabelledWithTheirCharset)
{
    const struct {
        const char* name;
        std::string type, bytes, shown; // shown: the Content-Type line's value before "; name="
    } rows[] = {
        {"UTF-8 text", "text/plain", "Notizen f\xc3\xbcr \xc3\x84rzte\r\n", "text/plain; charset=utf-8"},
        {"UTF-8 with a sequence across a block", "text/plain", std::string(65535, 'a') + "\xc3\xa4\n",
         "text/plain; charset=utf-8"},
        {"7-bit text", "text/plain", "plain\r\n", "text/plain"},
        {"Latin-1 text", "text/plain", "caf\xe9\r\n", "text/plain"},
        {"a sequence cut at the end", "text/plain", "caf\xc3", "text/plain"},
        {"a charset already named", "text/plain; charset=iso-8859-1", "caf\xc3\xa9", "text/plain; charset=iso-8859-1"},
        {"not text", "application/octet-stream", "caf\xc3\xa9", "application/octet-stream"},
        {"another text type", "Text/HTML", "<p>\xc3\xa9</p>", "Text/HTML; charset=utf-8"},
    };
    for (const auto& r : rows) {
        OutgoingMessage m = Basic();
        m.Attachments = {File("notes.txt", r.bytes)};
        m.Attachments[0].ContentType = r.type;
        const std::string out = Write(m);
        EXPECT_NE(out.find("\r\nContent-Type: " + r.shown + "; name=\"notes.txt\"\r\n"), std::string::npos)
            << r.name << ": " << out.substr(0, 600);
    }
}

// A 1200-character line is over the 998 limit, so the text goes quoted-printable while staying
// us-ascii, rather than being cut. The loop checks that every complete line is at most 998
// characters.
TEST_F(MessageWriting, OverLongTextLinesGoQuotedPrintableNotCut)
{
    OutgoingMessage m = Basic();
    m.Text = {std::string(1200, 'x')};
    std::string out = Write(m);
    EXPECT_NE(out.find("charset=\"us-ascii\"\r\nContent-Transfer-Encoding: quoted-printable"), std::string::npos);
    std::size_t pos = 0;
    while ((pos = out.find("\r\n", pos + 2)) != std::string::npos) {
        std::size_t next = out.find("\r\n", pos + 2);
        if (next != std::string::npos) {
            EXPECT_LE(next - pos - 2, 998u);
        }
    }
}

// An empty FromName still gives "From:" followed by two blanks and the address. A name with a
// comma is quoted, an 8-bit name becomes an encoded word, and the Cc field is written as "cc:".
TEST_F(MessageWriting, AddressLinesOfTheFormat)
{
    OutgoingMessage m = Basic();
    m.FromName = "";
    m.To = {"a@x", "b@x|Doe, Jo"};
    m.Cc = {"c@x", "d@x|D\xc3\xa9"};
    m.Subject = "abc\xc3\xa9";
    std::string out = Write(m);
    EXPECT_EQ(out.substr(0, out.find("Mime-Version")),
              "From:  <alice@example.org>\r\n"
              "To: a@x, \"Doe, Jo\" <b@x>\r\n"
              "cc: c@x, =?UTF-8?Q?D=C3=A9?= <d@x>\r\n"
              "Subject: =?UTF-8?Q?abc=C3=A9?=\r\n");
}

// Forty recipients must make a single To field whose folded lines are at most 78 characters.
TEST_F(MessageWriting, ManyRecipientsMakeOneFoldedFieldOfEachKind)
{
    OutgoingMessage m = Basic();
    m.To.clear();
    for (int i = 0; i < 40; ++i)
        m.To.push_back("person" + std::to_string(i) + "@example.org|Person Number " + std::to_string(i));
    m.Cc = {"c@x"};
    std::string out = Write(m);
    const std::string header = out.substr(0, out.find("\r\n\r\n") + 2);
    int toFields = 0, ccFields = 0;
    std::size_t at = 0;
    while (at < header.size()) {
        const std::size_t end = header.find("\r\n", at);
        const std::string line = header.substr(at, end - at);
        EXPECT_LE(line.size(), 78u) << line;
        toFields += line.rfind("To: ", 0) == 0;
        ccFields += line.rfind("cc: ", 0) == 0;
        at = end + 2;
    }
    EXPECT_EQ(toFields, 1);
    EXPECT_EQ(ccFields, 1);
    std::string unfolded = header;
    // Deleting each CR LF but keeping the blank after it undoes the folding, so every "name
    // <address>" pair can be searched for whole.
    for (std::size_t fold; (fold = unfolded.find("\r\n ")) != std::string::npos;)
        unfolded.erase(fold, 2);
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(
            unfolded.find("Person Number " + std::to_string(i) + " <person" + std::to_string(i) + "@example.org>"),
            std::string::npos)
            << i;
}

// A CR LF in the subject, or a lone LF in an extra header, must not leave a line on the wire that
// starts a new field.
TEST_F(MessageWriting, HeaderValuesGetNoRawLineBreaks)
{
    OutgoingMessage m = Basic();
    m.Subject = "a\r\nBcc: evil@x";
    m.Headers = {"X-A: b\nX-B: c"};
    std::string out = Write(m);
    EXPECT_EQ(out.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(out.find("\nX-B:"), std::string::npos);
}

// The shown name loses its "../" part. "t.txt" is chosen as plain text, so it has no
// transfer-encoding line and its lone LF becomes CR LF. The NUL file goes base64 as "AAE=". The
// uuencoded file is announced as "u.uue", with a row of 61 '=' before its begin line.
TEST_F(MessageWriting, AttachmentPartsOfEachEncoding)
{
    OutgoingMessage m = Basic();
    m.Attachments = {File("three.bin", "abc", aeBase64), File("t.txt", "x\r\ny\n"),
                     File("bin.dat", std::string("\0\1", 2)), File("u.gif", std::string(59, 'a'), aeUUEncode)};
    m.Attachments[0].Name = "../shown name.bin";
    std::string out = Write(m);
    std::string expected =
        "Content-Type: multipart/mixed; boundary=\"=_B\"\r\n"
        "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n"
        "\r\n"
        "--=_B\r\n"
        "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
        "\r\n"
        "line one\r\nline two\r\n\r\n"
        "--=_B\r\n"
        "Content-Type: application/octet-stream; name=\"shown name.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"shown name.bin\"\r\n"
        "\r\n"
        "YWJj\r\n"
        "--=_B\r\n"
        "Content-Type: application/octet-stream; name=\"t.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"t.txt\"\r\n"
        "\r\n"
        "x\r\ny\r\n\r\n"
        "--=_B\r\n"
        "Content-Type: application/octet-stream; name=\"bin.dat\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"bin.dat\"\r\n"
        "\r\n"
        "AAE=\r\n"
        "--=_B\r\n"
        "Content-Type: application/octet-stream; name=\"u.uue\"\r\n"
        "Content-Disposition: attachment; filename=\"u.uue\"\r\n"
        "\r\n" +
        std::string(61, '=') + "\r\nbegin 666 u.gif\r\n";
    ASSERT_NE(out.find(expected), std::string::npos) << out;
    // The closing delimiter comes straight after the uuencode "end" line.
    EXPECT_NE(out.find("\r\nend\r\n--=_B--\r\n\r\n"), std::string::npos);
    EXPECT_EQ(out.find(Dir()), std::string::npos); // no local path on the wire
    EXPECT_EQ(out.find("name=\"../"), std::string::npos);
}

// A message with an attachment but no text: code 5 carries the file's path, then codes 6 and 7
// each report 58, the file's size.
TEST_F(MessageWriting, BaseSixtyFourProgress)
{
    OutgoingMessage m = Basic();
    m.Text.clear();
    m.Attachments = {File("f", std::string(58, 'q'), aeBase64)};
    Write(m);
    EXPECT_EQ(infos, (std::vector<std::string>{"5 " + Dir() + "f", "6 58", "7 58"}));
}

// The second attachment points at a file that does not exist. The message fails with "Cannot open
// attachment", code 12 reports that path last, and the closing delimiter is never written.
TEST_F(MessageWriting, AMissingAttachmentFailsTheMessage)
{
    OutgoingMessage m = Basic();
    m.Attachments = {File("ok", "x"), TSendAttachment{}};
    m.Attachments[1].FilePath = Dir() + "missing";
    bool ok = true;
    std::string out = Write(m, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("Cannot open attachment"), std::string::npos);
    EXPECT_EQ(infos.back(), "12 " + Dir() + "missing");
    EXPECT_EQ(out.find("--=_B--"), std::string::npos);
}

struct ChoiceCase {
    const char* name;
    std::string bytes;
    TAttachEncoding encoding;
};

// Calls the static ChooseEncoding directly on one scratch file per case.
class EncodingChoice : public MessageWriting, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(EncodingChoice, PlainTextOnlyForRealText)
{
    WriteFile(Dir() + "f", GetParam().bytes);
    EXPECT_EQ(MimeMessageWriter::ChooseEncoding(Dir() + "f"), GetParam().encoding);
}

// Plain text is kept for tab, form feed, CR LF or LF line ends, an empty file, and a 998-character
// line. A NUL, ESC, a CR without LF after it, an 8-bit byte, or a 999-character line picks base64
// instead.
INSTANTIATE_TEST_SUITE_P(
    Auto, EncodingChoice,
    ::testing::Values(ChoiceCase{"text_with_crlf", "a\tb\r\nc\f\r\n", aePlainText},
                      ChoiceCase{"text_with_lf", "a\nb\n", aePlainText}, ChoiceCase{"empty", "", aePlainText},
                      ChoiceCase{"nul_byte", std::string("a\0b", 3), aeBase64},
                      ChoiceCase{"escape_byte", "a\x1b[0m", aeBase64}, ChoiceCase{"bare_cr", "a\rb", aeBase64},
                      ChoiceCase{"cr_at_end", "a\r", aeBase64}, ChoiceCase{"eight_bit", "caf\xc3\xa9", aeBase64},
                      ChoiceCase{"line_of_998", std::string(998, 'a') + "\n", aePlainText},
                      ChoiceCase{"line_of_999", std::string(999, 'a') + "\n", aeBase64}),
    [](const auto& info) { return std::string(info.param.name); });

// Two calls must give different boundaries, each starting with "=_".
TEST_F(MessageWriting, BoundariesDifferPerMessage)
{
    std::string a = MimeMessageWriter::NewBoundary();
    std::string b = MimeMessageWriter::NewBoundary();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("=_", 0), 0u);
}

} // namespace
