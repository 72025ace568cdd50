#pragma once
// Gathers the lines of one SMTP reply (RFC 5321 4.2): "ddd-text" lines go on,
// the "ddd text" line ends the reply. A line without three digits is a
// malformed reply, never a positive one.

#include <string>
#include <string_view>
#include <vector>

struct SmtpReply {
    int Code = 0; // 0 when malformed
    std::vector<std::string> Lines;
    bool Malformed() const { return Code == 0; }
    bool Positive() const { return Code >= 200 && Code < 400; }
};

class SmtpReplyReader {
public:
    enum class Result { Incomplete, Complete, TooLarge };
    // Takes one received line; Complete when it ended a reply (then Reply() holds it).
    Result Line(std::string_view line);
    const SmtpReply& Reply() const { return reply_; }
    void Reset();

private:
    SmtpReply reply_;
    SmtpReply gathering_;
    std::size_t bytes_ = 0;
};
