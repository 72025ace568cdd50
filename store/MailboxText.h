#pragma once
// A message text as the message file holds it: each line followed by CR LF,
// then one NUL byte.

#include <string>
#include <string_view>
#include <vector>

// The stored form of lines. A NUL inside a line would end the text early
// when it is read back, so it is stored as a blank.
std::string MailboxTextOf(const std::vector<std::string>& lines);

// The lines of a stored text (without its NUL): CR LF, a lone CR and a lone LF
// each end a line; the end of the last line adds no empty line.
std::vector<std::string> LinesOfMailboxText(std::string_view text);
