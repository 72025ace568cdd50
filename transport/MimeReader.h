#pragma once
// Reads one message, line by line as it arrives (RFC 2045, 2046): the top
// header and the readable text go to the text sink, every other part is
// decoded straight into a file whose path the owner chooses. A part's body is
// never held, so a large part never fills memory; only the lines before a
// multipart's first delimiter are, as they are its body should none come.

#include "store/records/TMIMEAttachment.h"
#include "platform/TextStreamToUtf8.h"
#include "transport/Base64Decoder.h"
#include "transport/HeaderTextLines.h"
#include "transport/PartFileWriter.h"
#include "transport/QuotedPrintableDecoder.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MimeReader {
public:
    // Reader states; the numbers are those the POP3 dialogue reports.
    enum State {
        TopHeaderOrText = 2, // top header, then the text of a single-part text message
        PartBody = 8,        // body of a part, written to its file
        PartHeader = 9,
        FirstTextPart = 10, // text of the first part, kept as text
        SingleBody = 11,    // body of a single-part non-text message, written to a file
        OutsideParts = 12,  // preamble, or between parts after a nested multipart ended
    };
    enum Encoding { Plain = 0, Base64 = 1, QuotedPrintable = 2 };

    // Before a part is written: the handler fills StoragePath (empty skips it).
    std::function<void(TMIMEAttachment&)> OnAttachmentGetLocation;
    // After a part's file is closed, Size filled in; also for a part not written.
    std::function<void(TMIMEAttachment&)> OnAttachmentStored;
    // A line of the message's text: header lines (encoded words decoded), the
    // empty line after them and the text kept inline, base64 and
    // quoted-printable decoded. The text of a single-part message keeps the
    // bytes of the charset its header names; any other kept text, which no
    // stored header labels, is converted to UTF-8 where the converter can.
    // The bytes are valid only during the call.
    std::function<void(std::string_view)> OnText;
    // Every raw line of the top-level header block, its ending empty line
    // included when it has one.
    std::function<void(std::string_view)> OnTopHeaderLine;

    void StartMessage();
    // One line of the message (transparency already undone). Outside a part's
    // file a lone CR or LF in it ends a line as well. False when the
    // message cannot be read on: Error() tells why, and the transfer must end.
    bool Line(std::string_view line);
    // The terminating "." was read: an open part file is closed and reported.
    bool EndMessage();

    State CurrentState() const { return state_; }
    bool InTopHeader() const { return inTopHeader_; }
    int PartCount() const { return partCount_; }
    int BoundaryLevel() const { return static_cast<int>(boundaries_.size()); }
    const TMIMEAttachment& Attachment() const { return attachment_; }
    const std::string& Error() const { return error_; }

private:
    enum class BoundaryKind { None, Next, Close };
    struct BoundaryMatch {
        BoundaryKind kind = BoundaryKind::None;
        std::size_t level = 0; // index into boundaries_
    };
    BoundaryMatch BoundaryIn(std::string_view line) const;
    bool OneLine(std::string_view line);
    bool TopHeaderLine(std::string_view line);
    bool PartHeaderLine(std::string_view line);
    bool EndTopHeader();
    bool EndPartHeader();
    void EndStoredHeader();
    bool AddTopHeaderLine(std::string_view line);
    bool TopDelimiter(std::string_view line);
    void HoldUnopened();
    bool HoldLine(std::string_view line);
    bool ReadUnopenedAsBody();
    void EmitText(std::string_view line);
    void FlushConverted();
    void EndKeptText();
    bool EndPart();
    bool AtBoundary(BoundaryMatch match);
    void HeaderLine(std::string_view line);
    void FlushHeaderField();
    void ParseHeaderField(std::string_view field);
    void ResetRecord();
    void NewPart();
    bool OpenPartFile();
    bool ClosePartFile();
    bool WritePartLine(std::string_view line);
    bool WriteText(std::string_view bytes);
    bool TextLine(std::string_view line);
    void KeepText(std::string_view text);
    void KeepDecodedText(std::string_view bytes, bool ended);
    void FlushPendingText();
    std::string_view WideTextInUtf8(std::string_view bytes, bool ended);
    void FlushHeaderText();
    bool CloseLevel();
    bool Fail(std::string why);

    State state_ = TopHeaderOrText;
    bool inTopHeader_ = true;
    bool multipartPending_ = false;
    Encoding currentEncoding_ = Plain;
    Encoding partFileEncoding_ = Plain;
    std::vector<std::string> boundaries_;
    int partCount_ = 0;
    bool noPartFile_ = true;
    bool pendingLineBreak_ = false; // CR LF of the last line, unless a boundary follows
    // A part without header lines gets its file only once it holds more than
    // empty lines, so a repeated boundary makes no empty attachment.
    bool partFileDeferred_ = false;
    int emptyLinesHeld_ = 0;
    bool partHasHeader_ = false;
    // The empty line after a multipart message's top header waits until the
    // first kept text or the end.
    bool storedHeaderOpen_ = false;
    bool firstTopLine_ = true;
    bool topFieldSeen_ = false;
    // A top header line that is no field, until the next line shows whether
    // it is an unindented fold.
    bool foldHeld_ = false;
    std::string heldFold_;
    // A multipart level whose first delimiter has not come: its lines are
    // held, to be its body should none come.
    bool unopened_ = false;
    std::size_t unopenedLevel_ = 0;
    std::vector<std::string> held_;
    std::size_t heldBytes_ = 0;
    // The charset the kept text is converted from; empty keeps its bytes.
    std::string textCharset_;
    std::vector<std::string> toConvert_;
    std::size_t toConvertBytes_ = 0;
    std::string charset_; // the charset parameter of the current header's Content-Type
    std::string headerField_;
    HeaderTextLines headerText_; // the top header's lines as text
    TMIMEAttachment attachment_;
    PartFileWriter partFile_;
    Base64Decoder base64_;
    QuotedPrintableDecoder quotedPrintable_;
    std::string decoded_;
    // Decoded base64 text after its last complete line, searched up to decodedScanned_.
    std::string decodedText_;
    std::size_t decodedScanned_ = 0;
    // The text line handed to OnText.
    std::string textLine_;
    // UTF-16 or UTF-32 text, which becomes UTF-8 before it is cut into lines.
    std::unique_ptr<TextStreamToUtf8> wideText_;
    bool wideTextChecked_ = false;
    std::string wideTextUtf8_;
    std::string spareLine_;
    std::string error_;
};
