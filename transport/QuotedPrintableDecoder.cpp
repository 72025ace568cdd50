#include "transport/QuotedPrintableDecoder.h"

#include "transport/HexDigits.h"

bool QuotedPrintableDecoder::DecodeLine(std::string_view line, std::string& decoded)
{
    // Blanks at a line end were added in transport and are not text (6.7 rule 3).
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    bool soft = !line.empty() && line.back() == '=';
    if (soft)
        line.remove_suffix(1);
    text_.reserve(text_.size() + line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '=') {
            int hi = i + 1 < line.size() ? HexDigitValue(line[i + 1]) : -1;
            int lo = i + 2 < line.size() ? HexDigitValue(line[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                text_.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // An "=" that starts no valid escape stands for itself (6.7 note 1).
        text_.push_back(c);
    }
    if (soft) {
        pending_ = true;
        return false;
    }
    decoded = std::move(text_);
    text_.clear();
    pending_ = false;
    return true;
}

std::string QuotedPrintableDecoder::TakePending()
{
    std::string out = std::move(text_);
    Reset();
    return out;
}
