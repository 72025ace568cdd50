#pragma once
// Encoded words of header values (RFC 2047).

#include <string>
#include <string_view>

// Decodes every "=?charset?B|Q?text?=" word of text on its own, dropping the
// blanks between two adjacent words (RFC 2047 6.2). A word that does not
// decode stays as it was. Control bytes that decoding yields become blanks.
std::string DecodeHeaderWords(std::string_view text);

// Control bytes (below 32 but TAB, and 127) as blanks, so decoded text cannot
// carry line breaks or NULs into a header value or a text line.
void BlankControlBytes(std::string& text);
