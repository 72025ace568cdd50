#pragma once
// Text of a header word's charset as UTF-8, through the C library's iconv,
// with the labels mailers write, as the client reads them.

#include <optional>
#include <string>
#include <string_view>

class CharsetText {
public:
    // bytes in charset as UTF-8. None when the charset is unknown, or is one
    // the client's screen shows as its bytes already (UTF-8, US-ASCII,
    // ISO-8859-1, Windows-1252). A run of bytes the charset cannot map becomes
    // one U+FFFD, and the text goes on in the same shift state.
    static std::optional<std::string> ToUtf8(std::string_view bytes, std::string_view charset);
};
