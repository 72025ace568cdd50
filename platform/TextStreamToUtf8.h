#pragma once
// A text body in UTF-16 or UTF-32 as UTF-8, read as one stream of bytes:
// its line breaks are no ASCII ones, so it must become UTF-8 before it is
// cut into lines.

#include <memory>
#include <string>
#include <string_view>

class TextStreamToUtf8 {
public:
    // A converter for a text body labelled charset whose first bytes are
    // start (at least four when the body has them): when the label is one of
    // UTF-16 or UTF-32, or the body starts with their byte-order mark, which
    // then decides the byte order and is no part of the text. Null for any
    // other text, which keeps its bytes.
    static std::unique_ptr<TextStreamToUtf8> ForBody(std::string_view charset, std::string_view start);

    ~TextStreamToUtf8();
    TextStreamToUtf8(const TextStreamToUtf8&) = delete;
    TextStreamToUtf8& operator=(const TextStreamToUtf8&) = delete;

    // The next bytes of the body, their text appended to out as UTF-8; a
    // character cut at the end waits for the bytes that complete it.
    void Feed(std::string_view bytes, std::string& out);
    // The end of the body: a cut character left over becomes U+FFFD.
    void Finish(std::string& out);

private:
    TextStreamToUtf8(void* cd, std::size_t skip, std::size_t unit);
    void* cd_;         // the iconv descriptor
    std::size_t skip_; // bytes of the byte-order mark still to drop
    std::size_t unit_; // bytes of one code unit
    std::string pending_;
};
