#include "transport/MimeReader.h"

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "transport/EncodedWords.h"
#include "transport/MimeParameter.h"
#include "transport/PlainFileName.h"
#include "transport/TransportLimits.h"

#include <cstring>

namespace {

bool IsTextType(const std::string& contentType) { return AsciiLowerCase(contentType.substr(0, 4)) == "text"; }

// A raw line kept as text: bytes that would break a stored line become
// blanks. Nearly every line has none and is handed on as it is; the others
// are mended in spare, whose room is used again line after line.
std::string_view RawTextLine(std::string_view line, std::string& spare)
{
    const auto has = [&](char c) { return std::memchr(line.data(), c, line.size()) != nullptr; };
    if (!has('\0') && !has('\r') && !has('\n'))
        return line;
    spare.assign(line);
    for (char& c : spare)
        if (c == '\0' || c == '\r' || c == '\n')
            c = ' ';
    return spare;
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
    headerField_.clear();
    headerText_.Reset();
    base64_.Reset();
    quotedPrintable_.Reset();
    error_.clear();
    ResetRecord();
    state_ = TopHeaderOrText;
}

MimeReader::BoundaryKind MimeReader::BoundaryIn(std::string_view line) const
{
    if (boundaries_.empty())
        return BoundaryKind::None;
    // The boundary may stand anywhere in the line, as old mailers indent it.
    const std::string& b = boundaries_.back();
    std::size_t at = line.find(b);
    while (at != std::string_view::npos) {
        if (at >= 2 && line.substr(at - 2, 2) == "--") {
            if (line.substr(at + b.size(), 2) == "--")
                return BoundaryKind::Close;
            return BoundaryKind::Next;
        }
        at = line.find(b, at + 1);
    }
    return BoundaryKind::None;
}

void MimeReader::HeaderLine(std::string_view line)
{
    bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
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
        fileName(HeaderParameter(value, "filename"));
    } else if (SameText(name, "Content-ID")) {
        attachment_.ContentID = CutToCapacity(decoded(value), 40);
    } else if (SameText(name, "Content-Type")) {
        std::string type = MainValue(value);
        if (!type.empty())
            attachment_.ContentType = CutToCapacity(type, 80);
        fileName(HeaderParameter(value, "name"));
        std::string boundary = HeaderParameter(value, "boundary");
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

void MimeReader::TextLine(std::string_view line, bool decodeQP)
{
    if (!decodeQP) {
        if (OnText)
            OnText(RawTextLine(line, textLine_));
        return;
    }
    if (!quotedPrintable_.DecodeLine(line, textLine_))
        return;
    BlankControlBytes(textLine_);
    if (OnText)
        OnText(textLine_);
}

void MimeReader::FlushHeaderText()
{
    if (OnText && headerText_.Flush(decoded_))
        OnText(RawTextLine(decoded_, textLine_));
}

void MimeReader::FlushPendingText()
{
    if (!quotedPrintable_.HasPending())
        return;
    std::string text = quotedPrintable_.TakePending();
    BlankControlBytes(text);
    if (OnText)
        OnText(text);
}

bool MimeReader::CloseLevel()
{
    boundaries_.pop_back();
    state_ = boundaries_.empty() ? TopHeaderOrText : OutsideParts;
    return true;
}

bool MimeReader::Line(std::string_view line)
{
    if (!error_.empty())
        return false;
    switch (state_) {
    case TopHeaderOrText:
        if (inTopHeader_) {
            if (OnTopHeaderLine)
                OnTopHeaderLine(line);
            if (!line.empty()) {
                HeaderLine(line);
                if (OnText && headerText_.Add(line, decoded_))
                    OnText(RawTextLine(decoded_, textLine_));
                return error_.empty();
            }
            FlushHeaderText();
            FlushHeaderField();
            if (!error_.empty())
                return false;
            inTopHeader_ = false;
            if (OnText)
                OnText({});
            if (multipartPending_) {
                state_ = OutsideParts;
            } else if (!IsTextType(attachment_.ContentType)) {
                state_ = SingleBody;
                return OpenPartFile();
            }
            quotedPrintable_.Reset();
            return true;
        }
        TextLine(line, currentEncoding_ == QuotedPrintable);
        return true;
    case OutsideParts:
        switch (BoundaryIn(line)) {
        case BoundaryKind::Close:
            return CloseLevel();
        case BoundaryKind::Next:
            NewPart();
            return true;
        case BoundaryKind::None:
            return true;
        }
        return true;
    case PartHeader:
        if (!line.empty()) {
            HeaderLine(line);
            return error_.empty();
        }
        FlushHeaderField();
        if (!error_.empty())
            return false;
        if (multipartPending_) {
            state_ = OutsideParts;
        } else if (partCount_ == 1 && IsTextType(attachment_.ContentType)) {
            state_ = FirstTextPart;
        } else {
            state_ = PartBody;
            return OpenPartFile();
        }
        return true;
    case PartBody:
    case FirstTextPart: {
        BoundaryKind kind = BoundaryIn(line);
        if (kind != BoundaryKind::None) {
            if (state_ == PartBody) {
                if (!ClosePartFile())
                    return false;
            } else {
                FlushPendingText();
            }
            if (kind == BoundaryKind::Close)
                return CloseLevel();
            NewPart();
            return true;
        }
        if (state_ == FirstTextPart) {
            TextLine(line, currentEncoding_ == QuotedPrintable);
            return true;
        }
        return WritePartLine(line);
    }
    case SingleBody:
        return WritePartLine(line);
    }
    return true;
}

bool MimeReader::EndMessage()
{
    if (!error_.empty())
        return false;
    if (state_ == PartBody || state_ == SingleBody) {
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
    FlushPendingText();
    return error_.empty();
}
