#pragma once
// Decodes the encoded words of a header value (RFC 2047) into UTF-8 text.

#include <string>
#include <string_view>

class HeaderWordDecoder {
public:
    // Each well-formed "=?charset?B|Q?text?=" word is replaced by its text,
    // converted to UTF-8 where its charset is known (else its bytes stay);
    // blanks between two encoded words vanish; control bytes that decoding
    // yields become blanks. Anything else stays as it was. The result is cut
    // to the decoder's capacity.
    static std::string DecodeRFC1522(std::string_view value);

private:
    static std::string DecodeQ(std::string_view text);
    static std::string DecodeB(std::string_view text);
};
