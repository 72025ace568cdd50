#include "transport/LineReader.h"

LineReader::LineReader(std::size_t maxLineLength) : maxLineLength_(maxLineLength) {}

void LineReader::Reset()
{
    buffer_.clear();
    scanned_ = 0;
}

LineReader::Result LineReader::Feed(std::string_view chunk, const std::function<bool(std::string_view)>& onLine)
{
    buffer_.append(chunk);
    std::size_t pos = 0;
    std::size_t from = scanned_;
    for (;;) {
        std::size_t end = buffer_.find("\r\n", from);
        if (end == std::string::npos)
            break;
        bool goOn = onLine(std::string_view(buffer_).substr(pos, end - pos));
        pos = end + 2;
        from = pos;
        if (!goOn) {
            Reset();
            return Result::Stopped;
        }
    }
    buffer_.erase(0, pos);
    // A CR at the very end may still be followed by LF in the next chunk.
    scanned_ = buffer_.empty() ? 0 : buffer_.size() - 1;
    if (buffer_.size() > maxLineLength_) {
        Reset();
        return Result::LineTooLong;
    }
    return Result::Ok;
}
