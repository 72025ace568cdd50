#pragma once
// The charset of the body kept in a stored message's text, read from that
// text's own header, so the view, printing, the reply's quote and a forward
// can show it as its characters.

#include <string>
#include <string_view>
#include <vector>

// The line an older reader added as the last of a stored multipart message's
// header: the type and charset of the text kept below it, in that charset's
// bytes. No reader writes it now; mailboxes that hold it keep their reading.
inline constexpr std::string_view kStoredTextTypeField = "X-Zelvik-Text-Type: ";

// The charset label of the body that follows the header in lines (a stored
// message, header first); empty when the header names none, and for the
// kept text of a multipart message, which is UTF-8.
std::string StoredTextCharset(const std::vector<std::string>& lines);
