#pragma once
// Control characters (bytes below 0x20 and DEL) in text that ends up in a
// header line: a CR or LF there would start a line of its own.

#include <string>
#include <string_view>

bool IsControlCharacter(char c);

// text without its control characters.
std::string WithoutControlCharacters(std::string_view text);

// text with every character the screen would take as a control replaced by
// with: C0 controls and DEL, and C1 controls (U+0080 to U+009F), whether
// written as UTF-8 or as a lone byte that is read as one.
std::string ReplaceScreenControls(std::string_view text, char with);
