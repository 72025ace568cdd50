#pragma once
// Control characters (bytes below 0x20 and DEL) in text that ends up in a
// header line: a CR or LF there would start a line of its own.

#include <string>
#include <string_view>

bool IsControlCharacter(char c);

// text without its control characters.
std::string WithoutControlCharacters(std::string_view text);
