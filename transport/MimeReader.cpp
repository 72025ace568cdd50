#include "transport/MimeReader.h"

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "transport/EncodedWords.h"
#include "transport/HeaderLines.h"
#include "transport/MimeParameter.h"
#include "transport/PlainFileName.h"
#include "transport/TransportLimits.h"

#include "platform/Charsets.h"

#include <cstring>

namespace {

bool IsTextType(const std::string& contentType) { return AsciiLowerCase(contentType.substr(0, 4)) == "text"; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Kept text converted to UTF-8 goes through the converter in batches of about
// this many bytes, so one converter serves many lines and little is held.
constexpr std::size_t kConversionBatchBytes = 64 * 1024;

// A byte-order mark some mailers write before the first header field.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool Has(std::string_view line, char c) { return std::memchr(line.data(), c, line.size()) != nullptr; }

// A line kept as text: bytes that would break a stored line become blanks.
// Every other byte stays, as ISO-2022-JP's ESC and ISO-2022-KR's SO and SI
// are text of their charset. Nearly every line has none and is handed on as
// it is; the others are mended in spare, whose room is used again line after
// line. A line already split at its breaks can only hold a NUL.
std::string_view StoredLine(std::string_view line, std::string& spare, bool mayBreak = true)
{
    if (!Has(line, '\0') && (!mayBreak || (!Has(line, '\r') && !Has(line, '\n'))))
        return line;
    spare.assign(line);
    BlankLineBreaks(spare);
    return spare;
}

// Where the first line break in text starts, and in next where the text after
// it starts: CR LF, a lone CR and a lone LF each end a line. A CR that ends
// the text is the first half of the CR LF that followed it (a mailer that
// added CR to lines that had one), so it ends the line without a line after it.
std::size_t LineBreakIn(std::string_view text, std::size_t& next)
{
    // Two runs of memchr, the second only up to the first LF: far cheaper per
    // byte than a search for either byte.
    const char* begin = text.data();
    const void* lf = std::memchr(begin, '\n', text.size());
    const std::size_t upTo = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : text.size();
    const void* cr = std::memchr(begin, '\r', upTo);
    if (!cr && !lf)
        return std::string_view::npos;
    const std::size_t at = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : upTo;
    next = at + 1;
    if (text[at] == '\r' && next < text.size() && text[next] == '\n')
        ++next;
    return at;
}

// A header field "Name:" whose name is printable ASCII without blanks (RFC
// 5322 2.2); blanks before the colon are let through, as some mailers write
// them. The top header also takes an mbox "From " line a server left in.
bool IsFieldLine(std::string_view line, bool topHeader)
{
    if (topHeader && line.substr(0, 5) == "From ")
        return true;
    std::size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32 && static_cast<unsigned char>(line[i]) < 127 &&
           line[i] != ':')
        ++i;
    if (i == 0)
        return false;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i < line.size() && line[i] == ':';
}

std::string Trimmed(std::string_view s)
{
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

} // namespace

bool MimeReader::Fail(std::string why)
{
    if (error_.empty())
        error_ = std::move(why);
    return false;
}

void MimeReader::ResetRecord()
{
    attachment_ = TMIMEAttachment{};
    attachment_.ContentType = "text/plain";
    charset_.clear();
    partHasHeader_ = false;
    wideText_.reset();
    wideTextChecked_ = false;
}

void MimeReader::StartMessage()
{
    if (partFile_.IsOpen())
        partFile_.Close();
    inTopHeader_ = true;
    multipartPending_ = false;
    currentEncoding_ = Plain;
    partFileEncoding_ = Plain;
    boundaries_.clear();
    partCount_ = 0;
    noPartFile_ = true;
    pendingLineBreak_ = false;
    partFileDeferred_ = false;
    emptyLinesHeld_ = 0;
    storedHeaderOpen_ = false;
    firstTopLine_ = true;
    topFieldSeen_ = false;
    foldHeld_ = false;
    heldFold_.clear();
    unopened_ = false;
    held_.clear();
    heldBytes_ = 0;
    textCharset_.clear();
    toConvert_.clear();
    toConvertBytes_ = 0;
    decodedScanned_ = 0;
    headerField_.clear();
    headerText_.Reset();
    base64_.Reset();
    quotedPrintable_.Reset();
    decodedText_.clear();
    error_.clear();
    ResetRecord();
    state_ = TopHeaderOrText;
}

MimeReader::BoundaryMatch MimeReader::BoundaryIn(std::string_view line) const
{
    // "--" boundary at the start of the line, "--" after it when it closes,
    // then transport padding (RFC 2046 5.1.1). An outer level's boundary also
    // ends every level inside it.
    if (boundaries_.empty() || line.size() < 2 || line[0] != '-' || line[1] != '-')
        return {};
    std::string_view rest = line.substr(2);
    for (std::size_t level = boundaries_.size(); level-- > 0;) {
        const std::string& boundary = boundaries_[level];
        if (rest.substr(0, boundary.size()) != boundary)
            continue;
        std::string_view after = rest.substr(boundary.size());
        bool close = after.substr(0, 2) == "--";
        if (close)
            after.remove_prefix(2);
        if (after.find_first_not_of(" \t") == std::string_view::npos)
            return {close ? BoundaryKind::Close : BoundaryKind::Next, level};
    }
    return {};
}

void MimeReader::HeaderLine(std::string_view line)
{
    bool continuation = !line.empty() && IsBlank(line.front());
    if (!continuation)
        FlushHeaderField();
    if (headerField_.size() + line.size() <= TransportLimits::kMaxHeaderFieldBytes)
        headerField_.append(line);
}

void MimeReader::FlushHeaderField()
{
    if (!headerField_.empty())
        ParseHeaderField(headerField_);
    headerField_.clear();
}

void MimeReader::ParseHeaderField(std::string_view field)
{
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string name = Trimmed(field.substr(0, colon));
    std::string_view value = field.substr(colon + 1);
    auto decoded = [](std::string_view v) { return Trimmed(DecodeHeaderWords(v)); };
    auto fileName = [&](const std::string& param) {
        std::string plain = PlainFileName(DecodeHeaderWords(param));
        if (!plain.empty())
            attachment_.FileName = CutToCapacity(plain, 255);
    };
    if (SameText(name, "Content-Description")) {
        attachment_.Description = CutToCapacity(decoded(value), 255);
    } else if (SameText(name, "Content-Disposition")) {
        attachment_.Disposition = CutToCapacity(MainValue(value), 30);
        fileName(ExtendedHeaderParameter(value, "filename"));
    } else if (SameText(name, "Content-ID")) {
        attachment_.ContentID = CutToCapacity(decoded(value), 40);
    } else if (SameText(name, "Content-Type")) {
        std::string type = MainValue(value);
        if (!type.empty())
            attachment_.ContentType = CutToCapacity(type, 80);
        charset_ = HeaderParameter(value, "charset");
        fileName(ExtendedHeaderParameter(value, "name"));
        // The RFC 2231 form (boundary*=) is read as well.
        std::string boundary = ExtendedHeaderParameter(value, "boundary");
        // A multipart type without a boundary cannot be split, nor one nested
        // deeper than the limit: either is read as one part, the deeper parts
        // kept as the body of the part that holds them.
        if (ContainsNoCase(type, "multipart/") && !boundary.empty() &&
            static_cast<int>(boundaries_.size()) < TransportLimits::kMaxMimeDepth) {
            boundaries_.push_back(boundary);
            multipartPending_ = true;
        }
    } else if (SameText(name, "Content-Transfer-Encoding")) {
        std::string v = AsciiLowerCase(value);
        if (v.find("quoted") != std::string::npos)
            currentEncoding_ = QuotedPrintable;
        if (v.find("base64") != std::string::npos)
            currentEncoding_ = Base64;
        if (v.find("7bit") != std::string::npos || v.find("8bit") != std::string::npos ||
            v.find("binary") != std::string::npos)
            currentEncoding_ = Plain;
    }
}

void MimeReader::NewPart()
{
    ++partCount_;
    state_ = PartHeader;
    currentEncoding_ = Plain;
    multipartPending_ = false;
    headerField_.clear();
    quotedPrintable_.Reset();
    base64_.Reset();
    ResetRecord();
}

bool MimeReader::OpenPartFile()
{
    partFileEncoding_ = currentEncoding_;
    pendingLineBreak_ = false;
    base64_.Reset();
    quotedPrintable_.Reset();
    if (OnAttachmentGetLocation)
        OnAttachmentGetLocation(attachment_);
    noPartFile_ = attachment_.StoragePath.empty();
    if (noPartFile_)
        return true;
    if (!partFile_.Open(attachment_.StoragePath)) {
        noPartFile_ = true;
        return Fail(partFile_.Error());
    }
    return true;
}

bool MimeReader::WriteText(std::string_view bytes)
{
    if (noPartFile_ || bytes.empty())
        return true;
    if (!partFile_.Write(bytes)) {
        noPartFile_ = true;
        return Fail(partFile_.Error());
    }
    return true;
}

bool MimeReader::ClosePartFile()
{
    if (partFileEncoding_ == Base64) {
        decoded_.clear();
        base64_.Finish(decoded_);
        if (!WriteText(decoded_))
            return false;
    } else if (partFileEncoding_ == QuotedPrintable && quotedPrintable_.HasPending()) {
        std::string rest = quotedPrintable_.TakePending();
        if (!WriteText(pendingLineBreak_ ? "\r\n" : "") || !WriteText(rest))
            return false;
    }
    pendingLineBreak_ = false;
    bool ok = true;
    if (!noPartFile_) {
        ok = partFile_.Close();
        if (!ok)
            Fail(partFile_.Error());
    }
    attachment_.Size = static_cast<std::int32_t>(partFile_.Written());
    if (noPartFile_)
        attachment_.Size = 0;
    noPartFile_ = true;
    if (!ok)
        return false;
    if (OnAttachmentStored)
        OnAttachmentStored(attachment_);
    return true;
}

bool MimeReader::WritePartLine(std::string_view line)
{
    if (partFileDeferred_) {
        if (line.empty()) {
            ++emptyLinesHeld_;
            return true;
        }
        partFileDeferred_ = false;
        if (!OpenPartFile())
            return false;
        for (; emptyLinesHeld_ > 0; --emptyLinesHeld_)
            if (!WritePartLine({}))
                return false;
    }
    if (noPartFile_)
        return true;
    if (partFileEncoding_ == Base64) {
        decoded_.clear();
        base64_.Feed(line, decoded_);
        return WriteText(decoded_);
    }
    std::string_view bytes = line;
    if (partFileEncoding_ == QuotedPrintable) {
        if (!quotedPrintable_.DecodeLine(line, decoded_))
            return true;
        bytes = decoded_;
    }
    // The CR LF before a boundary belongs to the boundary (RFC 2046 5.1.1),
    // so a line's break is written only when another line follows.
    if (pendingLineBreak_ && !WriteText("\r\n"))
        return false;
    pendingLineBreak_ = true;
    return WriteText(bytes);
}

void MimeReader::EmitText(std::string_view line)
{
    if (!OnText)
        return;
    if (textCharset_.empty()) {
        OnText(line);
        return;
    }
    toConvert_.emplace_back(line);
    toConvertBytes_ += line.size();
    if (toConvertBytes_ >= kConversionBatchBytes)
        FlushConverted();
}

void MimeReader::FlushConverted()
{
    if (toConvert_.empty())
        return;
    // A charset the converter cannot serve line by line keeps its bytes.
    std::optional<std::vector<std::string>> utf8 = CharsetLinesToUtf8(toConvert_, textCharset_);
    if (!utf8)
        textCharset_.clear();
    for (const std::string& line : utf8 ? *utf8 : toConvert_)
        if (OnText)
            OnText(StoredLine(line, spareLine_));
    toConvert_.clear();
    toConvertBytes_ = 0;
}

void MimeReader::EndKeptText()
{
    FlushConverted();
    textCharset_.clear();
}

void MimeReader::KeepText(std::string_view text)
{
    // Decoded text may hold line breaks of its own.
    std::size_t next = 0;
    for (std::size_t at = LineBreakIn(text, next); at != std::string_view::npos; at = LineBreakIn(text, next)) {
        EmitText(StoredLine(text.substr(0, at), spareLine_, false));
        if (next == text.size() && text[at] == '\r')
            return;
        text.remove_prefix(next);
    }
    EmitText(StoredLine(text, spareLine_, false));
}

void MimeReader::KeepDecodedText(std::string_view bytes, bool ended)
{
    // Base64 text is one stream of bytes: its lines are those its own line
    // breaks make, wherever the encoded lines were cut. The text held after
    // its last break was searched before: only what is new is searched, so a
    // long line costs no more than a short one.
    decodedText_.append(bytes);
    std::string_view text = decodedText_;
    std::size_t next = 0;
    std::size_t at = LineBreakIn(text.substr(decodedScanned_), next);
    if (at != std::string_view::npos) {
        at += decodedScanned_;
        next += decodedScanned_;
    }
    // Where the search goes on next time: past what is held, or at a break
    // held back, which is searched again once what follows it has come.
    std::size_t scanned = std::string_view::npos;
    while (at != std::string_view::npos) {
        // A CR at the end may be the first half of a CR LF still to come.
        if (!ended && next == text.size() && text[at] == '\r') {
            scanned = at;
            break;
        }
        EmitText(StoredLine(text.substr(0, at), spareLine_, false));
        text.remove_prefix(next);
        at = LineBreakIn(text, next);
    }
    // A line without a break is handed on in pieces of the line limit.
    if ((ended && !text.empty()) || text.size() > TransportLimits::kMaxLineLength) {
        EmitText(StoredLine(text, spareLine_));
        text = {};
        scanned = 0;
    }
    decodedText_.erase(0, decodedText_.size() - text.size());
    decodedScanned_ = scanned == std::string_view::npos ? text.size() : scanned;
}

bool MimeReader::TextLine(std::string_view line)
{
    EndStoredHeader();
    if (currentEncoding_ == Base64) {
        decoded_.clear();
        base64_.Feed(line, decoded_);
        KeepDecodedText(WideTextInUtf8(decoded_, false), false);
    } else if (currentEncoding_ == QuotedPrintable) {
        if (quotedPrintable_.DecodeLine(line, textLine_))
            KeepText(textLine_);
    } else {
        // Line has split it at its breaks already.
        EmitText(StoredLine(line, spareLine_, false));
    }
    return true;
}

void MimeReader::FlushHeaderText()
{
    if (OnText && headerText_.Flush(decoded_))
        OnText(StoredLine(decoded_, textLine_));
}

std::string_view MimeReader::WideTextInUtf8(std::string_view bytes, bool ended)
{
    if (!wideTextChecked_ && !bytes.empty()) {
        wideTextChecked_ = true;
        wideText_ = TextStreamToUtf8::ForBody(charset_, bytes);
        // Its text is UTF-8 from here: nothing is left to convert.
        if (wideText_)
            textCharset_.clear();
    }
    if (!wideText_)
        return bytes;
    wideTextUtf8_.clear();
    wideText_->Feed(bytes, wideTextUtf8_);
    if (ended)
        wideText_->Finish(wideTextUtf8_);
    return wideTextUtf8_;
}

void MimeReader::FlushPendingText()
{
    if (currentEncoding_ == Base64) {
        decoded_.clear();
        base64_.Finish(decoded_);
        KeepDecodedText(WideTextInUtf8(decoded_, true), true);
    }
    if (quotedPrintable_.HasPending())
        KeepText(quotedPrintable_.TakePending());
    EndKeptText();
}

void MimeReader::EndStoredHeader()
{
    if (!storedHeaderOpen_)
        return;
    storedHeaderOpen_ = false;
    if (OnText)
        OnText({});
}

void MimeReader::HoldUnopened()
{
    unopened_ = true;
    unopenedLevel_ = boundaries_.size() - 1;
    held_.clear();
    heldBytes_ = 0;
}

bool MimeReader::HoldLine(std::string_view line)
{
    // Past the text limit the held lines could never be kept anyway: the
    // count goes on, the bytes do not.
    heldBytes_ += line.size() + 2;
    if (heldBytes_ <= TransportLimits::kMaxMessageTextBytes)
        held_.emplace_back(line);
    return true;
}

bool MimeReader::ReadUnopenedAsBody()
{
    // A multipart body in which no delimiter of its own boundary came (another
    // or a shorter one used, a boundary folded apart, text after it on the
    // line) is read as the body of a single part, as other readers do.
    unopened_ = false;
    if (heldBytes_ > TransportLimits::kMaxMessageTextBytes)
        return Fail("A multipart body without its boundary is larger than " +
                    std::to_string(TransportLimits::kMaxMessageTextBytes) + " bytes");
    boundaries_.resize(unopenedLevel_);
    multipartPending_ = false;
    std::vector<std::string> held = std::move(held_);
    held_.clear();
    if (unopenedLevel_ == 0) {
        // The message's own text, under a header that labels no charset of it.
        state_ = TopHeaderOrText;
        textCharset_ = charset_;
    } else if (partCount_ == 1) {
        state_ = FirstTextPart;
        textCharset_ = charset_;
    } else {
        attachment_.ContentType = "text/plain";
        state_ = PartBody;
        if (!OpenPartFile())
            return false;
    }
    for (const std::string& line : held) {
        const bool ok = state_ == PartBody ? WritePartLine(line) : TextLine(line);
        if (!ok)
            return false;
    }
    return true;
}

bool MimeReader::EndTopHeader()
{
    FlushHeaderText();
    FlushHeaderField();
    if (!error_.empty())
        return false;
    inTopHeader_ = false;
    quotedPrintable_.Reset();
    base64_.Reset();
    if (multipartPending_) {
        storedHeaderOpen_ = true;
        state_ = OutsideParts;
        HoldUnopened();
        return true;
    }
    if (OnText)
        OnText({});
    if (!IsTextType(attachment_.ContentType)) {
        state_ = SingleBody;
        return OpenPartFile();
    }
    return true;
}

bool MimeReader::EndPartHeader()
{
    FlushHeaderField();
    if (!error_.empty())
        return false;
    const bool keptText = !multipartPending_ && partCount_ == 1 && IsTextType(attachment_.ContentType);
    EndStoredHeader();
    if (multipartPending_) {
        state_ = OutsideParts;
        HoldUnopened();
    } else if (keptText) {
        // The stored header labels no charset of this text: it is kept as UTF-8.
        state_ = FirstTextPart;
        textCharset_ = charset_;
    } else {
        state_ = PartBody;
        if (!partHasHeader_) {
            partFileDeferred_ = true;
            emptyLinesHeld_ = 0;
            return true;
        }
        return OpenPartFile();
    }
    return true;
}

bool MimeReader::EndPart()
{
    if (state_ == FirstTextPart) {
        FlushPendingText();
    } else if (state_ == PartBody) {
        if (!partFileDeferred_)
            return ClosePartFile();
        // Nothing but a boundary or empty lines: no part at all.
        partFileDeferred_ = false;
    }
    return true;
}

bool MimeReader::CloseLevel()
{
    boundaries_.pop_back();
    if (!boundaries_.empty()) {
        state_ = OutsideParts;
        return true;
    }
    // The text after the last boundary is plain, whatever the last part was.
    state_ = TopHeaderOrText;
    currentEncoding_ = Plain;
    quotedPrintable_.Reset();
    base64_.Reset();
    return true;
}

bool MimeReader::AtBoundary(BoundaryMatch match)
{
    // The levels inside the one whose boundary this is end with it, opened or not.
    boundaries_.resize(match.level + 1);
    if (match.kind == BoundaryKind::Close)
        return CloseLevel();
    NewPart();
    return true;
}

bool MimeReader::AddTopHeaderLine(std::string_view line)
{
    if (OnTopHeaderLine)
        OnTopHeaderLine(line);
    HeaderLine(line);
    if (OnText && headerText_.Add(line, decoded_))
        OnText(StoredLine(decoded_, textLine_));
    return error_.empty();
}

bool MimeReader::TopDelimiter(std::string_view line)
{
    if (line.substr(0, 2) != "--")
        return false;
    // The field before it may be the one that declares the boundary.
    FlushHeaderField();
    return BoundaryIn(line).kind != BoundaryKind::None;
}

bool MimeReader::TopHeaderLine(std::string_view line)
{
    if (firstTopLine_) {
        firstTopLine_ = false;
        if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            line.remove_prefix(kByteOrderMark.size());
    }
    if (foldHeld_) {
        // A line that is no field, followed by a field or a fold, is a fold
        // its mailer forgot to indent; followed by anything else, the header
        // ended before it.
        foldHeld_ = false;
        const bool fieldFollows = !line.empty() &&
                                  (IsBlank(line.front()) || (!TopDelimiter(line) && IsFieldLine(line, true)));
        if (!fieldFollows) {
            const std::string held = std::move(heldFold_);
            return EndTopHeader() && OneLine(held) && OneLine(line);
        }
        heldFold_.insert(0, 1, ' ');
        if (!AddTopHeaderLine(heldFold_))
            return false;
    }
    if (line.empty()) {
        if (OnTopHeaderLine)
            OnTopHeaderLine(line);
        return EndTopHeader();
    }
    if (!IsBlank(line.front())) {
        // A header not ended by an empty line ends at the first line that
        // cannot belong to it: its own multipart's boundary, or text.
        if (TopDelimiter(line))
            return EndTopHeader() && OneLine(line);
        if (!IsFieldLine(line, true)) {
            if (!topFieldSeen_)
                return EndTopHeader() && OneLine(line);
            heldFold_.assign(line);
            foldHeld_ = true;
            return true;
        }
        topFieldSeen_ = true;
    }
    return AddTopHeaderLine(line);
}

bool MimeReader::PartHeaderLine(std::string_view line)
{
    if (line.empty())
        return EndPartHeader();
    const bool folded = IsBlank(line.front());
    if (folded && partHasHeader_) {
        HeaderLine(line);
        return error_.empty();
    }
    FlushHeaderField();
    // A boundary ends a header as it ends a body; a line that is no header
    // field (a part without a header, or one not ended by an empty line) is
    // the first line of the body.
    if (BoundaryMatch m = BoundaryIn(line); m.kind != BoundaryKind::None)
        return EndPartHeader() && EndPart() && AtBoundary(m);
    if (folded || !IsFieldLine(line, false))
        return EndPartHeader() && OneLine(line);
    partHasHeader_ = true;
    HeaderLine(line);
    return error_.empty();
}

bool MimeReader::Line(std::string_view line)
{
    if (!error_.empty())
        return false;
    // A part's file gets its bytes as received; everywhere else a lone CR or
    // LF inside the line ends a line, as old Macintosh and Unix mailers meant.
    std::size_t next = 0;
    while (state_ != PartBody && state_ != SingleBody) {
        const std::size_t at = LineBreakIn(line, next);
        if (at == std::string_view::npos)
            break;
        if (!OneLine(line.substr(0, at)))
            return false;
        if (next == line.size() && line[at] == '\r')
            return true;
        line.remove_prefix(next);
    }
    return OneLine(line);
}

bool MimeReader::OneLine(std::string_view line)
{
    if (!error_.empty())
        return false;
    switch (state_) {
    case TopHeaderOrText:
        if (inTopHeader_)
            return TopHeaderLine(line);
        return TextLine(line);
    case OutsideParts:
        if (BoundaryMatch m = BoundaryIn(line); m.kind != BoundaryKind::None) {
            if (!unopened_)
                return AtBoundary(m);
            // Its own first delimiter: what was held is the preamble.
            if (m.level == unopenedLevel_) {
                unopened_ = false;
                held_.clear();
                return AtBoundary(m);
            }
            // An outer level's: the multipart part never opened.
            return ReadUnopenedAsBody() && EndPart() && AtBoundary(m);
        }
        return !unopened_ || HoldLine(line);
    case PartHeader:
        return PartHeaderLine(line);
    case PartBody:
    case FirstTextPart:
        if (BoundaryMatch m = BoundaryIn(line); m.kind != BoundaryKind::None)
            return EndPart() && AtBoundary(m);
        if (state_ == FirstTextPart)
            return TextLine(line);
        return WritePartLine(line);
    case SingleBody:
        return WritePartLine(line);
    }
    return true;
}

bool MimeReader::EndMessage()
{
    if (!error_.empty())
        return false;
    if (foldHeld_) {
        foldHeld_ = false;
        if (!EndTopHeader() || !OneLine(heldFold_))
            return false;
    }
    if (unopened_ && !ReadUnopenedAsBody())
        return false;
    // The end of the message ends a part's header as a boundary would.
    if (state_ == PartHeader && !EndPartHeader())
        return false;
    if (state_ == PartBody && partFileDeferred_) {
        partFileDeferred_ = false;
    } else if (state_ == PartBody || state_ == SingleBody) {
        // The message's own last line break is part of the body.
        if (pendingLineBreak_ && partFileEncoding_ != Base64 && !WriteText("\r\n"))
            return false;
        pendingLineBreak_ = false;
        return ClosePartFile();
    }
    if (state_ == TopHeaderOrText && inTopHeader_) {
        FlushHeaderText();
        FlushHeaderField();
    }
    EndStoredHeader();
    if (state_ == FirstTextPart || (state_ == TopHeaderOrText && !inTopHeader_))
        FlushPendingText();
    return error_.empty();
}
