/*
 * Gathers received lines into one SMTP reply, moves each finished reply to reply_ and clears the
 * gathering for the next.
 */
#include "transport/SmtpReplyReader.h"

#include "transport/TransportLimits.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

void SmtpReplyReader::Reset()
{
    gathering_ = SmtpReply{};
    bytes_ = 0;
}

SmtpReplyReader::Result SmtpReplyReader::Line(std::string_view line)
{
    // The two count the CRLF the line reader stripped: "250 OK" adds 8 bytes toward kMaxReplySize.
    bytes_ += line.size() + 2;
    if (bytes_ > TransportLimits::kMaxReplySize) {
        Reset();
        return Result::TooLarge;
    }
    gathering_.Lines.emplace_back(line);
    // "250" alone is a whole final line; "250-Hi" is well formed and, with its dash, leaves the
    // reply Incomplete.
    bool wellFormed = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                      (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    int code = wellFormed ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
    // Every line of a reply carries the same code; a change is as bad as no code.
    bool sameCode = gathering_.Lines.size() == 1 || gathering_.Code == code;
    // A bad or changed code ends the reply at once with Code 0, so the caller treats it as
    // Malformed.
    if (!wellFormed || !sameCode) {
        reply_ = std::move(gathering_);
        reply_.Code = 0;
        Reset();
        return Result::Complete;
    }
    gathering_.Code = code;
    if (line.size() > 3 && line[3] == '-')
        return Result::Incomplete;
    reply_ = std::move(gathering_);
    Reset();
    return Result::Complete;
}
