#pragma once
// ASCII-only case folding: names, keys, types and commands are compared
// without regard to case here and nowhere else.

#include <cstddef>
#include <string>
#include <string_view>

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string AsciiLowerCase(std::string_view s);
std::string AsciiUpperCase(std::string_view s);

// True when a and b are equal without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);

bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// Position of needle in hay at or after from, without regard to case; npos when absent.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);

inline bool ContainsNoCase(std::string_view hay, std::string_view needle)
{
    return FindNoCase(hay, needle) != std::string_view::npos;
}
