/*
 * Reads a mailbox pair straight from its bytes and checks it against what a test expects. Read
 * splits the index into 267-byte blocks: the first holds the header, and each later complete block
 * is one record with fixed field offsets. StoredText builds one message text in its stored form.
 * ExpectPair joins those texts into the expected message file, then compares the file bytes, the
 * header, and each record, with offsets worked out as a running sum.
 */
#include "PairFile.h"

#include "ScratchEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Little-endian: the byte at `at` is the lowest. Bytes 01 02 00 00 give 513. Each char goes
// through uint8_t first, so a byte with its high bit set cannot sign-extend into the upper bits.
std::int32_t Int32At(const std::string& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
                                     std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
                                     std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// Same little-endian assembly as Int32At, over two bytes.
std::int16_t Int16At(const std::string& b, std::size_t at)
{
    return static_cast<std::int16_t>(std::uint16_t(std::uint8_t(b[at])) | std::uint16_t(std::uint8_t(b[at + 1])) << 8);
}

// A length byte followed by the text. The length is clamped to the field's capacity: a length byte
// of 200 in a 40-byte field yields 40 characters starting at at + 1.
std::string ShortStringAt(const std::string& b, std::size_t at, std::size_t capacity)
{
    const std::size_t length = std::min<std::size_t>(std::uint8_t(b[at]), capacity);
    return b.substr(at + 1, length);
}

// The using-declarations make ScratchEnvironment's Exists and ReadFile callable here through
// Fixture.
struct Fixture : ScratchEnvironment {
    using ScratchEnvironment::Exists;
    using ScratchEnvironment::ReadFile;
};

} // namespace

PairFile PairFile::Read(const std::string& stemPath)
{
    PairFile pair;
    // EXPECT rather than ASSERT, so a missing file is reported and reading goes on.
    EXPECT_TRUE(Fixture::Exists(stemPath + ".mbx")) << stemPath;
    EXPECT_TRUE(Fixture::Exists(stemPath + ".idx")) << stemPath;
    pair.Mbx = Fixture::ReadFile(stemPath + ".mbx");
    const std::string idx = Fixture::ReadFile(stemPath + ".idx");
    pair.IdxBytes = idx.size();
    // An index shorter than one block leaves the header zeroed and Records empty, but IdxBytes is
    // already set, so ExpectPair still reports the length.
    if (idx.size() < 267)
        return pair;
    // The header reuses the offsets a record has for Size, Lines, Offset and Part, in the member
    // order MailboxSize, TrashSize, NextOffset, Count.
    pair.Header = {Int32At(idx, 244), Int32At(idx, 248), Int32At(idx, 252), Int16At(idx, 264)};
    // Only complete blocks are read. With 900 bytes, records start at 267 and 534, and the
    // trailing 99 bytes are skipped.
    for (std::size_t at = 267; at + 267 <= idx.size(); at += 267) {
        PairRecord r;
        // Each text field is a length byte plus its capacity, so the next field starts capacity +
        // 1 later: 0, 81, 162, 203.
        r.From = ShortStringAt(idx, at + 0, 80);
        r.To = ShortStringAt(idx, at + 81, 80);
        r.Subject = ShortStringAt(idx, at + 162, 40);
        r.Date = ShortStringAt(idx, at + 203, 40);
        r.Size = Int32At(idx, at + 244);
        r.Lines = Int32At(idx, at + 248);
        r.Offset = Int32At(idx, at + 252);
        r.AttachStart = Int32At(idx, at + 256);
        r.AttachEnd = Int32At(idx, at + 260);
        r.Part = Int16At(idx, at + 264);
        r.Flag = idx[at + 266];
        pair.Records.push_back(r);
    }
    return pair;
}

// Example: {"a", "b"} gives "a\r\nb\r\n" plus one NUL, 7 bytes in all. An empty list gives just
// the NUL.
std::string StoredText(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines) {
        text.append(line);
        text += "\r\n";
    }
    text += '\0';
    return text;
}

void ExpectPair(const std::string& stemPath, const std::vector<ExpectedMessage>& messages)
{
    const PairFile pair = PairFile::Read(stemPath);
    std::string mbx;
    for (const ExpectedMessage& m : messages)
        mbx += m.Text;
    EXPECT_EQ(pair.Mbx, mbx) << stemPath;
    // One header block plus one block per message: two messages mean 801 bytes.
    EXPECT_EQ(pair.IdxBytes, 267 * (messages.size() + 1));
    EXPECT_EQ(pair.Header.Count, static_cast<std::int16_t>(messages.size()));
    EXPECT_EQ(pair.Header.MailboxSize, static_cast<std::int32_t>(mbx.size()));
    // NextOffset equals the message file's length, the end where the next text would go.
    EXPECT_EQ(pair.Header.NextOffset, static_cast<std::int32_t>(mbx.size()));
    EXPECT_EQ(pair.Header.TrashSize, 0);
    // ASSERT, so the loop below never indexes past Records.
    ASSERT_EQ(pair.Records.size(), messages.size());
    // Texts of 10 and 7 bytes expect offsets 0 and 10.
    std::int32_t offset = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Failures inside the loop are labelled with the 1-based message number.
        SCOPED_TRACE("message " + std::to_string(i + 1));
        const PairRecord& r = pair.Records[i];
        const ExpectedMessage& m = messages[i];
        EXPECT_EQ(r.From, m.From);
        EXPECT_EQ(r.To, m.To);
        EXPECT_EQ(r.Subject, m.Subject);
        EXPECT_EQ(r.Date, m.Date);
        EXPECT_EQ(r.Size, static_cast<std::int32_t>(m.Text.size()));
        EXPECT_EQ(r.Lines, m.Lines);
        EXPECT_EQ(r.Offset, offset);
        EXPECT_EQ(r.AttachStart, m.AttachStart);
        EXPECT_EQ(r.AttachEnd, m.AttachEnd);
        EXPECT_EQ(r.Part, 0);
        EXPECT_EQ(r.Flag, m.Flag);
        offset += static_cast<std::int32_t>(m.Text.size());
    }
}
