#pragma once
// The charset of the body kept in a stored message's text, read from that
// text's own header, so the view, printing, the reply's quote and a forward
// can show it as its characters.

#include <string>
#include <string_view>
#include <vector>

// The header line the reader adds to a stored multipart message: the type and
// charset of its first part, the text kept below the header. Messages stored
// before it came have none, and keep their reading.
inline constexpr std::string_view kStoredTextTypeField = "X-Zelvik-Text-Type: ";

// The charset label of the body that follows the header in lines (a stored
// message, header first); empty when the header names none.
std::string StoredTextCharset(const std::vector<std::string>& lines);
