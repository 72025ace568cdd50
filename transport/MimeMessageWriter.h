#pragma once
// Writes one outgoing message as a stream of pieces: the header block, the
// text, and the attachments of a "multipart/mixed" message in base64,
// quoted-printable, plain text or uuencode (RFC 2045, 2046, 5322). Files are
// read block by block as the pieces are asked for, so memory does not grow
// with an attachment. Dot transparency is the sender's job.

#include "transport/QuotedPrintableEncoder.h"
#include "store/records/TSendAttachment.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parts of a message as the SMTP component holds them.
struct OutgoingMessage {
    std::string FromName;
    std::string FromAddress;
    std::vector<std::string> To; // entries "address|name" or "address"
    std::vector<std::string> Cc;
    std::string Subject;
    std::vector<std::string> Headers; // "Name: value"
    std::vector<std::string> Text;
    std::vector<TSendAttachment> Attachments;
};

class MimeMessageWriter {
public:
    MimeMessageWriter(OutgoingMessage message, std::string boundary);
    ~MimeMessageWriter();
    MimeMessageWriter(const MimeMessageWriter&) = delete;
    MimeMessageWriter& operator=(const MimeMessageWriter&) = delete;

    // Progress, with the codes of SendMailInfo.
    std::function<void(int info, const std::string& text)> OnInfo;
    // Extra text from the owner, asked for until it returns an empty piece.
    std::function<std::string()> OnFeedData;
    // An attachment's encoding, type and disposition were filled in.
    std::function<void(std::size_t index, const TSendAttachment&)> OnAttachmentResolved;

    // Appends the next piece of the message to out; false when the message
    // is complete or has failed (then Error() tells why).
    bool Next(std::string& out);
    const std::string& Error() const { return error_; }

    // A boundary that differs for every message; its "=_" cannot occur in
    // base64 or quoted-printable text, and its lower-case letters not in uuencode.
    static std::string NewBoundary();
    // The encoding aeAuto stands for: plain text only for real 7-bit text
    // (no NUL or control bytes but TAB, CR, LF, FF, no bare CR, no line over
    // 998 bytes), otherwise base64.
    static TAttachEncoding ChooseEncoding(const std::string& path);
    // The name an attachment shows: its own name, else its file's name, as a plain name.
    static std::string DisplayName(const TSendAttachment& a);

private:
    enum class Step { Header, Feed, Text, PartHeader, PartBody, Closing, Done };
    void Info(int info, const std::string& text);
    void WriteHeader(std::string& out);
    void WriteTextPiece(std::string& out);
    bool StartPart(std::string& out);
    bool WritePartPiece(std::string& out);
    bool Fail(const std::string& why);
    void ClosePartFile();
    bool Multipart() const { return !message_.Attachments.empty(); }

    OutgoingMessage message_;
    std::string boundary_;
    Step step_ = Step::Header;
    bool textQP_ = false;
    bool text8Bit_ = false;
    std::string text_;
    std::size_t textSent_ = 0;
    std::size_t fed_ = 0;
    std::size_t part_ = 0;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::uint64_t partBytes_ = 0;
    bool lastWasCR_ = false;
    QuotedPrintableEncoder qp_;
    std::string error_;
};
