/*
 * Writes an outgoing message as MIME in pieces. Each Next call appends the next piece to out and
 * moves step_ through the header, fed data, body text, each attachment's header and body, and the
 * closing boundary, returning false once Done. The constructor builds the body text, which is
 * labelled UTF-8 or US-ASCII and sent quoted-printable when needed. Attachments are read from
 * their files in blocks and sent as base64, quoted-printable, uuencode or plain lines. A failure
 * closes the open file, stores the reason and ends the steps; OnInfo reports sizes and progress
 * along the way.
 */
#include "transport/MimeMessageWriter.h"

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "transport/Base64Encoder.h"
#include "transport/EncodedWords.h"
#include "transport/HeaderLines.h"
#include "transport/MailAddress.h"
#include "transport/PlainFileName.h"
#include "transport/SendMailCodes.h"
#include "transport/TransportLimits.h"
#include "transport/UUEncoder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kTextPiece = 64 * 1024;
// Block sizes are whole multiples of the input bytes per encoded line (45 per uuencoded line), so
// each block ends on a line boundary and only the last block of a file can end short.
constexpr std::size_t kBase64Block = kBase64LineBytes * 1024;
constexpr std::size_t kUUBlock = 45 * 400;
constexpr std::size_t kFileBlock = 64 * 1024;

// An entry is "address|name": the name is what follows the first bar, at most 999 bytes, and empty
// when there is no bar.
void SplitEntry(const std::string& entry, std::string& address, std::string& name)
{
    std::size_t bar = entry.find('|');
    address = entry.substr(0, bar);
    name = bar == std::string::npos ? std::string() : entry.substr(bar + 1, 999);
}

// "Name: value" with the value encoded. No blanks are added after it: a
// reader keeps them as part of the value.
std::string EncodeHeaderLine(const std::string& line)
{
    // Without ": " the line is passed on with CR and LF turned into blanks, so it cannot start a
    // new header line.
    std::size_t sep = line.find(": ");
    if (sep == std::string::npos) {
        std::string clean = line;
        for (char& c : clean)
            if (c == '\r' || c == '\n')
                c = ' ';
        return clean;
    }
    std::string name = line.substr(0, sep + 2);
    for (char& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    // The first word fits beside the name within 76 characters (RFC 2047 2).
    constexpr std::size_t kWordLine = 76;
    // For example, "Subject: " is 9 characters, which leaves 67 for the first encoded word; a name
    // of 76 or more characters leaves 0.
    const std::size_t room = name.size() < kWordLine ? kWordLine - name.size() : 0;
    return name + EncodeHeaderWord(line.substr(sep + 2, 999), room);
}

void AddLine(std::string& out, const std::string& line)
{
    out += FoldHeaderLine(line);
    out += "\r\n";
}

// A parameter value in double quotes (RFC 2045 5.1), 8-bit text as encoded words.
std::string Quoted(const std::string& value)
{
    std::string v = EncodeHeaderWord(value);
    std::string q = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\')
            q.push_back('\\');
        q.push_back(c);
    }
    return q + "\"";
}

// Quoted-printable is needed for a NUL, a byte above 126, or a line longer than the outgoing
// limit; the +1 leaves room for the CR before LF.
bool TextNeedsQuotedPrintable(const std::string& text)
{
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c > 126 || c == 0)
            return true;
        if (c == '\n') {
            if (i - lineStart > TransportLimits::kMaxOutgoingLineLength + 1)
                return true;
            lineStart = i + 1;
        }
    }
    return false;
}

// A descriptor of path when it is a regular file, else -1. Never blocks on a
// pipe; only a regular file is read.
int OpenRegularFile(const std::string& path)
{
    // O_NONBLOCK keeps open from waiting on a FIFO, and fstat then turns away anything but a
    // regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the file holds bytes above 126 and all of it is valid UTF-8.
bool IsEightBitUtf8File(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    std::string block(kFileBlock, '\0');
    std::string pending; // the start of a sequence the last block cut
    bool eightBit = false;
    bool valid = true;
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read error, or a sequence still cut off at end of file, means the file is not
            // valid UTF-8.
            valid = valid && n == 0 && pending.empty();
            break;
        }
        // The cut-off bytes of the previous block go in front of this one, so a sequence that
        // spans two blocks is checked whole.
        std::string bytes = pending + block.substr(0, static_cast<std::size_t>(n));
        pending.clear();
        std::size_t i = 0;
        while (i < bytes.size() && valid) {
            if (static_cast<unsigned char>(bytes[i]) < 128) {
                ++i;
                continue;
            }
            eightBit = true;
            // A length of 0 means no complete valid sequence starts at i.
            const std::size_t len = Utf8SequenceLength(bytes, i);
            if (len == 0) {
                // Perhaps only cut by the block's end: a sequence is at most 4 bytes.
                if (bytes.size() - i < 4) {
                    pending = bytes.substr(i);
                    break;
                }
                valid = false;
            }
            i += len;
        }
        if (!valid)
            break;
    }
    ::close(fd);
    return valid && eightBit;
}

// A text type without a charset means US-ASCII (RFC 2046 4.1.2): UTF-8 text
// is labelled so.
std::string TypeWithCharset(const std::string& type, const std::string& path)
{
    // A charset is added only to a text type that names none, and only when its file is 8-bit
    // UTF-8; 7-bit text keeps the US-ASCII default.
    if (!StartsWithNoCase(type, "text/") || ContainsNoCase(type, "charset") || !IsEightBitUtf8File(path))
        return type;
    return type + "; charset=utf-8";
}

} // namespace

MimeMessageWriter::MimeMessageWriter(OutgoingMessage message, std::string boundary)
    : message_(std::move(message)), boundary_(std::move(boundary))
{
    // Each stored line gets CR LF, the last one too, so text_ is already in wire line form.
    for (const std::string& line : message_.Text) {
        text_ += line;
        text_ += "\r\n";
    }
    text8Bit_ = HasEightBit(text_);
    // Stored text is UTF-8; a byte that is not part of a sequence is old 8-bit text.
    if (text8Bit_)
        text_ = ScreenToBytes(BytesToScreen(text_));
    // Decided once on the final bytes; WriteHeader and WriteTextPiece both follow this choice.
    textQP_ = TextNeedsQuotedPrintable(text_);
}

MimeMessageWriter::~MimeMessageWriter() { ClosePartFile(); }

void MimeMessageWriter::Info(int info, const std::string& text)
{
    if (OnInfo)
        OnInfo(info, text);
}

bool MimeMessageWriter::Fail(const std::string& why)
{
    // Closing the file and setting Done makes every later Next return false; the reason stays in
    // error_.
    error_ = why;
    ClosePartFile();
    step_ = Step::Done;
    return false;
}

void MimeMessageWriter::ClosePartFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string MimeMessageWriter::NewBoundary()
{
    // Thirty-two random hex digits after a fixed prefix. "=_" cannot appear in quoted-printable
    // output, where "=" must start a hex pair or a soft break, and base64 has no "_".
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string b = "=_zvk_";
    for (int i = 0; i < 32; ++i)
        b.push_back(kHex[rd() & 15]);
    return b;
}

std::string MimeMessageWriter::DisplayName(const TSendAttachment& a)
{
    // The attachment's own name comes first, then the name of its file path, then the fixed word
    // "attachment".
    std::string name = PlainFileName(a.Name);
    if (name.empty())
        name = PlainFileName(a.FilePath);
    return name.empty() ? std::string("attachment") : name;
}

TAttachEncoding MimeMessageWriter::ChooseEncoding(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return aeBase64;
    // A file counts as text when it has no control byte other than TAB or FF, no byte above 126,
    // no CR without an LF after it, and no line over the outgoing limit. A file that cannot be
    // opened or read gets base64.
    char buf[kFileBlock];
    std::size_t lineLength = 0;
    bool afterCR = false;
    bool text = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            text = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n && text; ++i) {
            unsigned char c = static_cast<unsigned char>(buf[i]);
            if (afterCR && c != '\n')
                text = false; // a bare CR
            afterCR = c == '\r';
            if (c == '\n' || c == '\r') {
                lineLength = 0;
                continue;
            }
            if (c > 126 || (c < 32 && c != '\t' && c != '\f'))
                text = false;
            if (++lineLength > TransportLimits::kMaxOutgoingLineLength)
                text = false;
        }
        if (!text)
            break;
    }
    ::close(fd);
    // For example, "a\r\nb\n" is plain text, while "a\rb" or a file ending in CR is sent as
    // base64.
    return text && !afterCR ? aePlainText : aeBase64;
}

void MimeMessageWriter::WriteHeader(std::string& out)
{
    std::string address, name;
    // The From address goes in its ASCII form when it has one, and as it stands otherwise.
    AddLine(out, "From: " + DisplayPhrase(message_.FromName) + " <" +
                     AsciiAddress(message_.FromAddress).value_or(message_.FromAddress) + ">");
    // One field a kind, its addresses separated by commas: a second To or cc
    // field breaks RFC 5322, and large providers refuse such messages.
    const auto addressField = [&](const char* head, const std::vector<std::string>& entries) {
        if (entries.empty())
            return;
        std::string line = head;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SplitEntry(entries[i], address, name);
            if (i > 0)
                line += ", ";
            line += NameAndAddress(name, address);
        }
        AddLine(out, line);
    };
    addressField("To: ", message_.To);
    addressField("cc: ", message_.Cc);
    if (!message_.Subject.empty())
        AddLine(out, EncodeHeaderLine("Subject: " + message_.Subject));
    AddLine(out, "Mime-Version: 1.0");
    // The charset follows the body: utf-8 when the text holds 8-bit bytes.
    std::string textType = std::string("Content-Type: text/plain; charset=\"") + (text8Bit_ ? "utf-8" : "us-ascii") +
                           "\"";
    // For a multipart message the top header declares multipart/mixed, and the text type goes into
    // the first part's header below.
    if (Multipart()) {
        AddLine(out, "Content-Type: multipart/mixed; boundary=\"" + boundary_ + "\"");
    } else {
        AddLine(out, textType);
        if (textQP_)
            AddLine(out, "Content-Transfer-Encoding: quoted-printable");
    }
    // Extra headers follow the MIME fields, each one encoded and folded; the empty line after them
    // ends the header.
    for (const std::string& h : message_.Headers)
        AddLine(out, EncodeHeaderLine(h));
    out += "\r\n";
    // Empty text gets no part of its own, so StartPart then writes the first boundary.
    if (Multipart() && !text_.empty()) {
        AddLine(out, "--" + boundary_);
        AddLine(out, textType);
        if (textQP_)
            AddLine(out, "Content-Transfer-Encoding: quoted-printable");
        out += "\r\n";
    }
}

void MimeMessageWriter::WriteTextPiece(std::string& out)
{
    // The first piece reports the body size and resets the encoder in text mode; qp_ is not reset
    // between pieces.
    if (textSent_ == 0) {
        Info(smiBodySize, std::to_string(text_.size()));
        qp_.Reset(QuotedPrintableEncoder::Mode::Text);
    }
    // At most 64 KiB of text per call.
    std::string_view piece = std::string_view(text_).substr(textSent_, kTextPiece);
    if (textQP_)
        qp_.Encode(piece, out);
    else
        out.append(piece);
    textSent_ += piece.size();
    Info(smiBodyProgress, std::to_string(textSent_));
    if (textSent_ < text_.size())
        return;
    if (textQP_) {
        qp_.Finish(out);
        // The text ends with its own line break; without one, a closing soft
        // break, as the line end that follows is not text.
        if (!out.ends_with("\r\n"))
            out += "=\r\n";
    }
    if (Multipart())
        out += "\r\n"; // the CR LF that belongs to the next boundary
    step_ = Multipart() ? Step::PartHeader : Step::Done;
}

bool MimeMessageWriter::StartPart(std::string& out)
{
    TSendAttachment& a = message_.Attachments[part_];
    // aeAuto is settled by reading the file. Plain text that fails the same test is sent as
    // quoted-printable instead.
    if (a.Encoding == aeAuto)
        a.Encoding = ChooseEncoding(a.FilePath);
    if (a.Encoding == aePlainText && ChooseEncoding(a.FilePath) != aePlainText)
        a.Encoding = aeQuotedPrintable; // not text that survives as lines
    if (a.ContentType.empty())
        a.ContentType = "application/octet-stream";
    if (a.Disposition.empty())
        a.Disposition = "attachment";
    // The hook sees the settled encoding, type and disposition before any of the part is written.
    if (OnAttachmentResolved)
        OnAttachmentResolved(part_, a);
    Info(smiAttachmentStart, a.FilePath);
    fd_ = ::open(a.FilePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is read here, straight after a failed open, so the message names the reason.
        std::string why = fd_ < 0 ? std::strerror(errno) : "not a regular file";
        Info(smiAttachmentFailed, a.FilePath);
        return Fail("Cannot open attachment " + a.FilePath + ": " + why);
    }
    // The size is reported only for base64 parts, below; partBytes_ counts what has been read.
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    partBytes_ = 0;
    lastWasCR_ = false;
    qp_.Reset();
    std::string name = DisplayName(a);
    // For example, "report.pdf" becomes "report.uue"; a name without a dot is kept whole, with
    // ".uue" added.
    std::string uuName = name.substr(0, name.rfind('.')) + ".uue";
    AddLine(out, "--" + boundary_);
    // A uuencoded part is labelled octet-stream under its .uue name, whatever its own type.
    if (a.Encoding == aeUUEncode)
        AddLine(out, "Content-Type: application/octet-stream; name=" + Quoted(uuName));
    else
        AddLine(out, "Content-Type: " + EncodeHeaderWord(TypeWithCharset(a.ContentType, a.FilePath)) +
                         "; name=" + Quoted(name));
    if (a.Encoding == aeBase64)
        AddLine(out, "Content-Transfer-Encoding: base64");
    else if (a.Encoding == aeQuotedPrintable)
        AddLine(out, "Content-Transfer-Encoding: Quoted-Printable");
    AddLine(out, "Content-Disposition: " + EncodeHeaderWord(a.Disposition) +
                     "; filename=" + Quoted(a.Encoding == aeUUEncode ? uuName : name));
    if (!a.Description.empty())
        AddLine(out, "Content-Description: " + EncodeHeaderWord(a.Description));
    out += "\r\n";
    if (a.Encoding == aeBase64)
        Info(smiAttachmentSize, std::to_string(fileSize_));
    // The uuencoded data opens with a line of 61 "=" characters and a begin line with mode 666 and
    // the file's name.
    if (a.Encoding == aeUUEncode)
        out += std::string(61, '=') + "\r\nbegin 666 " + name + "\r\n";
    step_ = Step::PartBody;
    return true;
}

bool MimeMessageWriter::WritePartPiece(std::string& out)
{
    const TSendAttachment& a = message_.Attachments[part_];
    std::size_t block = a.Encoding == aeBase64 ? kBase64Block : a.Encoding == aeUUEncode ? kUUBlock : kFileBlock;
    std::string buf(block, '\0');
    std::size_t got = 0;
    // Fill the block whole, so only the last block of a file is short.
    while (got < block) {
        ssize_t n = ::read(fd_, buf.data() + got, block - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Info(smiAttachmentFailed, a.FilePath);
            return Fail("Cannot read attachment " + a.FilePath + ": " + std::strerror(errno));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    buf.resize(got);
    partBytes_ += got;
    // A short block marks the end of the file. A file whose size is a whole number of blocks ends
    // with an empty read, which then writes only the closing text.
    bool end = got < block;
    switch (a.Encoding) {
    case aeBase64:
        EncodeBase64Lines(buf, out);
        if (got)
            Info(smiAttachmentProgress, std::to_string(partBytes_));
        break;
    case aeQuotedPrintable:
        qp_.Encode(buf, out);
        if (end)
            out += "=\r\n\r\n"; // a closing soft break, then the boundary's CR LF
        break;
    case aeUUEncode:
        UUEncodeBlock(buf, out);
        if (end)
            out += "\r\nend\r\n";
        break;
    default:
        // Plain text goes as lines: every line end becomes CR LF.
        for (char c : buf) {
            // An LF with no CR before it gets one, and CR LF passes unchanged; lastWasCR_ carries
            // this across blocks. For example, "a\nb\r\n" becomes "a\r\nb\r\n".
            if (c == '\n' && !lastWasCR_)
                out.push_back('\r');
            out.push_back(c);
            lastWasCR_ = c == '\r';
        }
        // The closing CR LF belongs to the boundary that follows.
        if (end)
            out += "\r\n";
        break;
    }
    if (end) {
        ClosePartFile();
        ++part_;
        // After the last attachment only the closing boundary remains.
        step_ = part_ < message_.Attachments.size() ? Step::PartHeader : Step::Closing;
    }
    return true;
}

bool MimeMessageWriter::Next(std::string& out)
{
    switch (step_) {
    case Step::Header:
        WriteHeader(out);
        step_ = Step::Feed;
        return true;
    case Step::Feed:
        // Fed data goes out as it is, each non-empty result in its own call; the first empty
        // result ends feeding.
        if (OnFeedData) {
            std::string data = OnFeedData();
            if (!data.empty()) {
                fed_ += data.size();
                Info(smiBodyProgress, std::to_string(fed_));
                out += data;
                return true;
            }
        }
        // Next comes the stored text, or else the attachments or the end. The recursive call
        // writes that step's first piece in this same call, or returns false when nothing remains.
        step_ = !text_.empty() ? Step::Text : Multipart() ? Step::PartHeader : Step::Done;
        return Next(out);
    case Step::Text:
        WriteTextPiece(out);
        return true;
    case Step::PartHeader:
        // StartPart and WritePartPiece return false only after Fail, so the caller sees the
        // failure and the writer is Done.
        return StartPart(out);
    case Step::PartBody:
        return WritePartPiece(out);
    case Step::Closing:
        // The closing boundary is the boundary with "--" added at its end.
        out += "--" + boundary_ + "--\r\n\r\n";
        step_ = Step::Done;
        return true;
    case Step::Done:
        return false;
    }
    return false;
}
