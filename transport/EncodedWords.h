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

// A header value as it goes on the wire: unchanged when it is 7-bit text;
// otherwise UTF-8 "Q" encoded words of at most 75 characters each (RFC 2047
// 2), blank-separated so the line can be folded between them. Bytes that are
// not valid UTF-8 are taken as Windows-1252. Raw CR and LF become blanks.
std::string EncodeHeaderWord(std::string_view value);

// True when text holds a byte above 126.
bool HasEightBit(std::string_view text);
