/*
 * Case-insensitive comparison and search built on folding A to Z only; every other byte, UTF-8
 * included, compares as it is.
 */
#include "platform/AsciiCase.h"

std::string AsciiLowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

std::string AsciiUpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    // Different lengths cannot match, since folding never changes length.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from)
{
    // An empty needle is found at from itself, even when from equals hay's length; past it, npos.
    if (needle.empty())
        return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size())
        return std::string_view::npos;
    // Only positions whose first byte matches are compared in full.
    const char first = AsciiLower(needle[0]);
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (AsciiLower(hay[i]) != first)
            continue;
        if (SameText(hay.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}
