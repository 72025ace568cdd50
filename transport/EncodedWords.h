#pragma once
// Encoded words of header values (RFC 2047).

#include <string>
#include <string_view>

// Decodes every "=?charset?B|Q?text?=" word of text, dropping the blanks
// between two adjacent words (RFC 2047 6.2), and converts its text to UTF-8
// when the charset is one the converter knows (else its bytes stay). A word
// that does not decode stays as it was. Control bytes that decoding yields
// become blanks.
std::string DecodeHeaderWords(std::string_view text);

// Raw ISO-2022-JP in a header (mailers that encode no words): from an
// escape sequence that designates one of its sets on, the 7-bit text is text
// of that charset, read into UTF-8 so that its ESC bytes are not taken for
// control bytes or for a field's structure. Its ASCII (encoded words too)
// reads as itself.
std::string RawIso2022JpInUtf8(std::string_view text);

// An unfolded header value as text: its encoded words decoded and control
// bytes blanked. Every reader of a header value goes through it.
std::string HeaderText(std::string_view value);

// True when continuation, a folded line of a header field, goes on with an
// encoded word after one that ends line: the fold between them is no part of
// the text (RFC 2047 6.2), so the two must be decoded as one line.
bool FoldBetweenWords(std::string_view line, std::string_view continuation);

// Control bytes (below 32 but TAB, and 127) as blanks, so decoded text cannot
// carry line breaks or NULs into a header value or a text line.
void BlankControlBytes(std::string& text);

// A header value as it goes on the wire: unchanged when it is 7-bit text;
// otherwise UTF-8 "Q" encoded words of at most 75 characters each (RFC 2047
// 2), blank-separated so the line can be folded between them. Bytes that are
// not valid UTF-8 are taken as Windows-1252. Raw CR and LF become blanks.
// firstRoom is the length the first word may have, so that it fits the room
// after the field's name on the header's first line.
std::string EncodeHeaderWord(std::string_view value, std::size_t firstRoom = 75);

// True when text holds a byte above 126.
bool HasEightBit(std::string_view text);
