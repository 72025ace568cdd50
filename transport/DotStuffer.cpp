/*
 * Works on one line per call when receiving and on a stream when sending. Stuff counts a line as
 * started only after CR LF, so a bare LF does not trigger a doubled dot. EndOfData completes the
 * last line, adds the terminator and resets the state for the next message.
 */
#include "transport/DotStuffer.h"

std::string_view DotStuffer::Unstuff(std::string_view line)
{
    if (!line.empty() && line.front() == '.')
        line.remove_prefix(1);
    return line;
}

std::string DotStuffer::Stuff(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 64 + 4);
    for (char c : bytes) {
        if (atLineStart_ && c == '.')
            out.push_back('.');
        out.push_back(c);
        atLineStart_ = afterCR_ && c == '\n';
        afterCR_ = c == '\r';
    }
    return out;
}

std::string DotStuffer::EndOfData()
{
    // When the data already ended with CR LF, only ".\r\n" is added.
    std::string out = atLineStart_ ? "" : "\r\n";
    out += ".\r\n";
    Reset();
    return out;
}

void DotStuffer::Reset()
{
    atLineStart_ = true;
    afterCR_ = false;
}
