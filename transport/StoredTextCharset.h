#pragma once
// The charset of the body kept in a stored message's text, read from that
// text's own header, so the view, printing, the reply's quote and a forward
// can show it as its characters.

#include <string>
#include <vector>

// The charset label of the body that follows the header in lines (a stored
// message, header first); empty when the header names none.
std::string StoredTextCharset(const std::vector<std::string>& lines);
