#pragma once
// Streaming base64 decoder (RFC 2045 6.8): characters outside the alphabet
// are skipped, groups carry across calls, and the "=" padding of a group ends
// the data (mailers append text after it). Fed in any pieces, it gives the
// same bytes as when fed the whole text.

#include <string>
#include <string_view>

class Base64Decoder {
public:
    // Appends the bytes of the complete groups in text to out.
    void Feed(std::string_view text, std::string& out);
    // Ends the data: an incomplete group of 2 or 3 characters still gives its
    // 1 or 2 bytes; a lone character gives nothing.
    void Finish(std::string& out);
    void Reset()
    {
        count_ = 0;
        bits_ = 0;
        ended_ = false;
    }

private:
    void FlushPartial(std::string& out);
    int count_ = 0;
    unsigned bits_ = 0;
    bool ended_ = false; // the padding was read
};
