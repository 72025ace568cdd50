#include "transport/LineReader.h"

LineReader::LineReader(std::size_t maxLineLength, Overlong overlong)
    : maxLineLength_(maxLineLength), overlong_(overlong)
{
}

void LineReader::Reset()
{
    buffer_.clear();
    scanned_ = 0;
    continues_ = false;
    pieceContinues_ = false;
}

template <class Hand>
bool LineReader::SplitUpTo(std::size_t end, Hand& hand, std::size_t& pos)
{
    // Pieces of the limit until what is left before end fits.
    while (overlong_ == Overlong::Split && end - pos > maxLineLength_) {
        if (!hand(maxLineLength_, true))
            return false;
        pos += maxLineLength_;
    }
    return true;
}

LineReader::Result LineReader::Feed(std::string_view chunk, const std::function<bool(std::string_view)>& onLine)
{
    buffer_.append(chunk);
    std::size_t pos = 0;
    std::size_t from = scanned_;
    auto hand = [&](std::size_t length, bool split) {
        pieceContinues_ = continues_;
        continues_ = split;
        bool goOn = onLine(std::string_view(buffer_).substr(pos, length));
        pieceContinues_ = false;
        if (!goOn)
            Reset();
        return goOn;
    };
    for (;;) {
        std::size_t end = buffer_.find("\r\n", from);
        if (end == std::string::npos)
            break;
        if (!SplitUpTo(end, hand, pos) || !hand(end - pos, false))
            return Result::Stopped;
        pos = end + 2;
        from = pos;
    }
    // A CR at the very end may still be followed by LF: it is not counted.
    std::size_t open = buffer_.size() - (!buffer_.empty() && buffer_.back() == '\r' ? 1 : 0);
    if (!SplitUpTo(open, hand, pos))
        return Result::Stopped;
    buffer_.erase(0, pos);
    // A CR at the very end may still be followed by LF in the next chunk.
    scanned_ = buffer_.empty() ? 0 : buffer_.size() - 1;
    if (open - pos > maxLineLength_) {
        Reset();
        return Result::LineTooLong;
    }
    return Result::Ok;
}
