/*
 * Builds a mailbox pair as messages arrive. Lines enter through AddLine or AddLines, while
 * ScanHeader picks the From, To, Subject and Date values out of the header. Text bytes gather in
 * textBuffer_. When it fills, FlushText swaps it with textWriting_ and a BackgroundStep writes
 * that buffer out through PutOut, which either writes to mbx_ or, while CompareWith's file agrees,
 * only counts matched bytes. EndMessage adds the text's NUL and a 267-byte record to indexOut_,
 * and Finish writes the header record over record 0 and syncs. CreateTempMailbox must come first,
 * then an optional CompareWith, then the messages, then Finish or Discard.
 */
#include "converter/MailboxPairWriter.h"

#include "converter/ConverterError.h"
#include "converter/ConverterLimits.h"
#include "converter/HeaderWordDecoder.h"
#include "converter/OldIndexMarks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace L = MailboxIndexLayout;

namespace {

// Folds only ASCII A to Z; every other byte, including bytes above 127, must match exactly.
bool SameLetters(char a, char b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// The length of text cut to capacity bytes, backing off when the cut would
// split a UTF-8 sequence.
std::size_t CutLength(std::string_view text, std::size_t capacity)
{
    if (text.size() <= capacity)
        return text.size();
    // text[capacity] is the first byte left out; when it is a continuation byte, lead walks back
    // (at most three steps, the longest tail a UTF-8 sequence has) to the byte that may start its
    // sequence.
    std::size_t lead = capacity;
    int continuation = 0;
    while (lead > 0 && continuation < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (continuation == 0)
        return capacity;
    const auto b = static_cast<unsigned char>(text[lead]);
    // A lead byte C0 to DF starts a 2-byte sequence, E0 to EF a 3-byte one and F0 to F7 a 4-byte
    // one; a continuation byte gives 0.
    const std::size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // The sequence would run past the end of the text.
    if (length == 0 || lead + length > text.size())
        return capacity; // not a UTF-8 sequence: a plain byte cut
    for (std::size_t i = lead + 1; i < lead + length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return capacity;
    // Example: "abcd" then C3 A9 with capacity 5: text[5] is A9, lead is 4, length 2, and 6 > 5,
    // so the cut falls at 4 and the whole sequence is left out. A stray continuation byte beyond a
    // shorter sequence splits nothing, so the cut stays at capacity.
    return lead + length <= capacity ? capacity : lead;
}

// The field takes capacity + 1 bytes: a length byte, the text, then zero padding. From with
// capacity 80 fills bytes 0 to 80, so To starts at 81.
void PutShortString(char* record, std::size_t at, std::size_t capacity, std::string_view text)
{
    const std::size_t n = CutLength(text, capacity);
    record[at] = static_cast<char>(n);
    std::memcpy(record + at + 1, text.data(), n);
    std::memset(record + at + 1 + n, 0, capacity - n);
}

// Little-endian, truncated to the low 32 bits: 0x01020304 is stored as 04 03 02 01.
void PutInt32(char* record, std::size_t at, std::int64_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        record[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutInt16(char* record, std::size_t at, int value)
{
    const auto v = static_cast<std::uint16_t>(value);
    record[at] = static_cast<char>(v & 0xFF);
    record[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

// Only the paths are set here; files are opened by CreateTempMailbox.
MailboxPairWriter::MailboxPairWriter(std::string folder, std::string stem)
    : mbxPath_(folder + stem + ".mbx"), idxPath_(folder + stem + ".idx")
{
}

MailboxPairWriter::~MailboxPairWriter()
{
    // The background write uses the files and buffers below.
    textWriter_.reset();
}

void MailboxPairWriter::Doing(const char* text)
{
    if (OnDoing)
        OnDoing(text);
}

void MailboxPairWriter::CreateTempMailbox()
{
    // A background write from an earlier pair must be done before the files it writes are
    // replaced.
    if (textWriter_)
        textWriter_->Settle();
    idx_ = ConverterFile::CreateTruncated(idxPath_);
    // Record 0 is reserved for the header, which Finish writes over it, so message n's record
    // starts at n * RecordSize.
    idx_.Write(std::string(L::RecordSize, '\0'));
    mbx_ = ConverterFile::CreateTruncated(mbxPath_);
    // Finish copies record_ into the header, so an empty mailbox gets a header of zeros plus its
    // four fields.
    record_.fill(0);
    // Only the bytes written to are ever touched: a small mailbox costs little.
    if (!textBuffer_)
        textBuffer_ = std::make_unique_for_overwrite<char[]>(ConverterLimits::WriteBufferBytes);
    textUsed_ = 0;
    textWritten_ = 0;
    textSyncStarted_ = 0;
    // Ends any comparison from an earlier pair; CompareWith has to be called after this.
    existing_ = ConverterFile();
    keptExisting_ = false;
    indexOut_.clear();
    messageCount_ = 0;
    mailboxSize_ = 0;
    ResetMessage();
}

void MailboxPairWriter::CompareWith(const std::string& path)
{
    // Only a plain file of one name that is ours can stand for the new one: a
    // link or a second name would keep what a rename puts aside, and the new
    // file is private.
    ConverterFile existing = ConverterFile::OpenForReading(path);
    // The file is left unopened, so every byte is written to the scratch file.
    if (!existing.IsPlainOwnFile(path))
        return;
    existing_ = std::move(existing);
    if (!existingBytes_)
        existingBytes_ = std::make_unique_for_overwrite<char[]>(ConverterLimits::WriteBufferBytes);
}

void MailboxPairWriter::ResetMessage()
{
    // folding_ is cleared so that a blank-led first line of the next message cannot add to a field
    // of this one.
    content_ = false;
    inHeader_ = true;
    leadingBlanks_ = 0;
    textBytes_ = 0;
    lines_ = 0;
    from_.clear();
    to_.clear();
    subject_.clear();
    date_.clear();
    folding_ = nullptr;
}

bool MailboxPairWriter::MatchHeader(std::string_view line, std::string_view name, std::string& value)
{
    if (line.size() < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!SameLetters(line[i], name[i]))
            return false;
    // The name includes ": ", so "Subject:x" does not match. The value is capped at
    // MaxHeaderValueBytes.
    value.assign(line.substr(name.size(), ConverterLimits::MaxHeaderValueBytes));
    return true;
}

void MailboxPairWriter::ScanHeader(std::string_view line)
{
    // The first empty line ends the header; InBody turns true from here, and the splitter may then
    // hand over runs.
    if (line.empty()) {
        inHeader_ = false;
        return;
    }
    // A folded field goes on in the lines that start with a blank (RFC 5322
    // 2.2.3); the fold's line break is no part of it.
    if (line.front() == ' ' || line.front() == '\t') {
        // The leading blank is kept in the value; the cap keeps the value at most
        // MaxHeaderValueBytes.
        if (folding_)
            folding_->append(line.substr(0, ConverterLimits::MaxHeaderValueBytes - folding_->size()));
        return;
    }
    // Any other line ends the fold, even one that names no field in kFields, so its continuations
    // are not appended to an earlier value.
    folding_ = nullptr;
    // A later line of the same header replaces the value of an earlier one.
    static const struct {
        std::string_view name;
        std::string MailboxPairWriter::*value;
    } kFields[] = {{"Subject: ", &MailboxPairWriter::subject_},
                   {"From: ", &MailboxPairWriter::from_},
                   {"To: ", &MailboxPairWriter::to_},
                   {"Date: ", &MailboxPairWriter::date_}};
    for (const auto& f : kFields)
        if (MatchHeader(line, f.name, this->*f.value)) {
            folding_ = &(this->*f.value);
            return;
        }
}

void MailboxPairWriter::PutText(const char* bytes, std::size_t size)
{
    // After FlushText the buffer is empty, so a size below WriteBufferBytes then fits.
    if (size > ConverterLimits::WriteBufferBytes - textUsed_) {
        FlushText();
        if (size >= ConverterLimits::WriteBufferBytes) {
            // Longer than the buffer: written here, after what came before.
            WaitForText();
            // WaitForText first, so these bytes land after the buffer that was just handed off.
            WriteText(std::string_view(bytes, size));
            return;
        }
    }
    std::memcpy(textBuffer_.get() + textUsed_, bytes, size);
    textUsed_ += size;
}

void MailboxPairWriter::PutLine(const char* bytes, std::size_t size)
{
    // The slow path may put a line and its CR LF into different buffers; their order is still
    // kept.
    if (size + 2 > ConverterLimits::WriteBufferBytes - textUsed_) {
        if (size > 0) // an empty view may have no bytes to point at
            PutText(bytes, size);
        PutText("\r\n", 2);
        return;
    }
    char* out = textBuffer_.get() + textUsed_;
    if (size > 0)
        std::memcpy(out, bytes, size);
    out[size] = '\r';
    out[size + 1] = '\n';
    textUsed_ += size + 2;
}

void MailboxPairWriter::CheckByteLimit(bool last) const
{
    // The NUL that ends the text must fit too.
    if (mailboxSize_ + textBytes_ + (last ? 0 : 1) > ByteLimit)
        throw ConverterError(ConverterError::Limit, "The new mailbox would be larger than " +
                                                        std::to_string(ByteLimit) +
                                                        " bytes, the most a mailbox can hold.");
}

void MailboxPairWriter::WriteLine(std::string_view line)
{
    if (inHeader_)
        ScanHeader(line);
    // Counted as CR LF whatever the input's line end was. The check comes before PutLine, so no
    // byte of a line over the limit is buffered.
    textBytes_ += static_cast<std::int64_t>(line.size() + 2);
    CheckByteLimit(false);
    PutLine(line.data(), line.size());
    ++lines_;
}

void MailboxPairWriter::AddLines(std::string_view lines, std::int32_t count, bool crlf)
{
    // Each lone LF becomes CR LF, adding one byte per line: "a\nb\n" (4 bytes, count 2) stores 6
    // bytes.
    textBytes_ += static_cast<std::int64_t>(lines.size()) + (crlf ? 0 : count);
    CheckByteLimit(false);
    lines_ += count;
    if (crlf) {
        // Stored as they are.
        PutText(lines.data(), lines.size());
        return;
    }
    const char* p = lines.data();
    const char* const end = p + lines.size();
    while (p < end) {
        // Each line of a run ends with LF, so memchr always finds one before end.
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        PutLine(p, static_cast<std::size_t>(lf - p));
        p = lf + 1;
    }
}

void MailboxPairWriter::KeepEmptyLines()
{
    if (content_ || leadingBlanks_ == 0)
        return;
    // Example: with three held blanks, leadingBlanks_ drops to 2; AddLine writes those two, then
    // this third one.
    --leadingBlanks_;
    AddLine({}, true);
}

void MailboxPairWriter::AddLine(std::string_view line, bool evenEmpty)
{
    if (!content_) {
        if (line.empty() && !evenEmpty) {
            ++leadingBlanks_;
            return;
        }
        // Checked when a message first gets content, so the message over the limit writes nothing.
        if (messageCount_ >= ConverterLimits::MaxMessages)
            throw ConverterError(ConverterError::Limit, "The new mailbox would hold more than " +
                                                            std::to_string(ConverterLimits::MaxMessages) +
                                                            " messages, the most a mailbox can hold.");
        content_ = true;
        // Held blanks are written only once a message has content; those of a message that never
        // gets any are dropped by ResetMessage.
        for (; leadingBlanks_ > 0; --leadingBlanks_)
            WriteLine({});
    }
    WriteLine(line);
}

bool MailboxPairWriter::EndMessage(const IndexMarks* carried)
{
    if (!content_) {
        ResetMessage();
        return false;
    }
    textBytes_ += 1;
    CheckByteLimit(true);
    // Writes the string literal's terminating NUL, the text's end mark, counted in Size.
    PutText("", 1);
    const std::int64_t size = textBytes_;

    Doing("Extracting headers");
    auto decoded = [this](const std::string& value) {
        // An empty value skips the decode step and its "Checking RFC1522" report.
        if (value.empty())
            return value;
        Doing("Checking RFC1522");
        return HeaderWordDecoder::DecodeRFC1522(value);
    };
    char* r = record_.data();
    PutShortString(r, L::From, L::AddressCapacity, decoded(from_));
    PutShortString(r, L::To, L::AddressCapacity, decoded(to_));
    PutShortString(r, L::Subject, L::ShortFieldCapacity, decoded(subject_));
    PutShortString(r, L::Date, L::ShortFieldCapacity, decoded(date_));
    PutInt32(r, L::Size, size);
    PutInt32(r, L::Lines, lines_);
    // mailboxSize_ is still the total of earlier texts, which is this text's first byte.
    PutInt32(r, L::Offset, mailboxSize_);
    PutInt32(r, L::AttachStart, carried ? carried->AttachStart : 0);
    PutInt32(r, L::AttachEnd, carried ? carried->AttachEnd : 0);
    PutInt16(r, L::Part, 0);
    r[L::Flag] = carried ? carried->Flag : 'U';

    Doing("Writing index");
    indexOut_.append(record_.data(), record_.size());
    // Records gather in indexOut_ and are written in batches of about WriteBufferBytes.
    if (indexOut_.size() >= ConverterLimits::WriteBufferBytes)
        FlushIndex();
    ++messageCount_;
    mailboxSize_ += size;
    ResetMessage();
    return true;
}

bool MailboxPairWriter::AddMessage(const std::vector<std::string>& lines)
{
    // Leading empty lines are held as in AddLine; a list of only empty lines writes nothing and
    // returns false.
    for (const std::string& line : lines)
        AddLine(line);
    return EndMessage();
}

void MailboxPairWriter::FlushText()
{
    if (textUsed_ == 0)
        return;
    // The buffer filled before goes to the file while this one fills again.
    if (!textWriter_) {
        textWriter_ = std::make_unique<BackgroundStep>();
        textWriting_ = std::make_unique_for_overwrite<char[]>(ConverterLimits::WriteBufferBytes);
    }
    // The earlier write must finish before its buffer becomes the one being filled.
    textWriter_->Wait();
    std::swap(textBuffer_, textWriting_);
    const std::size_t size = std::exchange(textUsed_, 0);
    textWriter_->Start([this, size] { WriteText(std::string_view(textWriting_.get(), size)); });
}

void MailboxPairWriter::WaitForText()
{
    if (textWriter_)
        textWriter_->Wait();
}

void MailboxPairWriter::WriteText(std::string_view bytes)
{
    // The buffers are at most WriteBufferBytes; a longer line comes in one piece.
    while (bytes.size() > ConverterLimits::WriteBufferBytes) {
        // Pieces of at most WriteBufferBytes, the size of existingBytes_ that PutOut compares
        // into.
        PutOut(bytes.substr(0, ConverterLimits::WriteBufferBytes));
        bytes.remove_prefix(ConverterLimits::WriteBufferBytes);
    }
    PutOut(bytes);
}

void MailboxPairWriter::PutOut(std::string_view bytes)
{
    if (existing_.IsOpen()) {
        const std::size_t got = existing_.ReadAt(existingBytes_.get(), bytes.size(), textWritten_);
        // Matching bytes only advance textWritten_; mbx_ gets none of them.
        if (got == bytes.size() && std::memcmp(existingBytes_.get(), bytes.data(), got) == 0) {
            textWritten_ += static_cast<std::int64_t>(got);
            return;
        }
        // On a difference or a short read, the agreed bytes are copied first; then these bytes are
        // written after them.
        StopComparing();
    }
    mbx_.Write(bytes);
    textWritten_ += static_cast<std::int64_t>(bytes.size());
    // The disk writes the text while the rest is read, and Finish's sync
    // finds little left to wait for.
    if (textWritten_ - textSyncStarted_ >= ConverterLimits::WriteBackBytes) {
        mbx_.StartSync(textSyncStarted_, textWritten_ - textSyncStarted_);
        textSyncStarted_ = textWritten_;
    }
}

void MailboxPairWriter::StopComparing()
{
    // existing_ is emptied first, so the PutOut calls below write instead of compare; textWritten_
    // restarts at 0 and reaches agreed again by the loop's end.
    ConverterFile existing = std::move(existing_);
    const std::int64_t agreed = std::exchange(textWritten_, 0);
    for (std::int64_t at = 0; at < agreed;) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(agreed - at, std::int64_t(ConverterLimits::WriteBufferBytes)));
        const std::size_t got = existing.ReadAt(existingBytes_.get(), want, at);
        if (got != want)
            throw ConverterError(ConverterError::FileAccess,
                                 "The file " + existing.Path() + " changed while it was read.");
        PutOut(std::string_view(existingBytes_.get(), got));
        at += static_cast<std::int64_t>(got);
    }
}

void MailboxPairWriter::FlushIndex()
{
    idx_.Write(indexOut_);
    indexOut_.clear();
}

void MailboxPairWriter::Finish()
{
    // The last buffer is written on this thread, after the background write ends.
    WaitForText();
    WriteText(std::string_view(textBuffer_.get(), std::exchange(textUsed_, 0)));
    FlushIndex();
    // The header keeps the bytes of the last record, as the client's own
    // append leaves them; only its four fields matter.
    std::array<char, L::RecordSize> header = record_;
    PutInt32(header.data(), L::MailboxSize, mailboxSize_);
    PutInt32(header.data(), L::TrashSize, 0);
    PutInt32(header.data(), L::NextOffset, mailboxSize_);
    PutInt16(header.data(), L::Count, messageCount_);
    idx_.WriteAt(std::string_view(header.data(), header.size()), 0);
    idx_.StartSync(0, 0);
    // Rebuilt shorter, or the file cannot be made as private as a new one.
    if (existing_.IsOpen() && (textWritten_ < existing_.Size() || !existing_.MakePrivate()))
        StopComparing();
    if (existing_.IsOpen()) {
        // The new index will describe these bytes: they are on disk before it.
        existing_.Sync();
        existing_.Close();
        keptExisting_ = true;
    }
    // The message file is synced before the index that describes it.
    mbx_.Sync();
    idx_.Sync();
    mbx_.Close();
    idx_.Close();
}

void MailboxPairWriter::Discard() noexcept
{
    // The background write has to settle before the files it uses are closed and removed.
    if (textWriter_)
        textWriter_->Settle();
    mbx_ = ConverterFile();
    idx_ = ConverterFile();
    existing_ = ConverterFile();
    ConverterFile::Remove(mbxPath_);
    ConverterFile::Remove(idxPath_);
}
