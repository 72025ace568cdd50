/*
 * Strips or replaces control characters byte by byte, and for screen text walks UTF-8 sequences so
 * that a C1 control is caught both as a two-byte sequence and as a lone byte.
 */
#include "platform/ControlCharacters.h"

#include "platform/TextCodec.h"

bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string WithoutControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!IsControlCharacter(c))
            out += c;
    return out;
}

std::string ReplaceScreenControls(std::string_view text, char with)
{
    // The bytes that Windows-1252 leaves unassigned, which the screen shows as C1 controls.
    constexpr std::string_view kLoneC1 = "\x81\x8D\x8F\x90\x9D";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = Utf8SequenceLength(text, i);
        const auto b = static_cast<unsigned char>(text[i]);
        // A length of 0 means a byte that starts no sequence; C1 in UTF-8 is C2 80 to C2 9F, so C2
        // 85 becomes with while C2 A0 stays.
        const bool control = len == 0   ? kLoneC1.find(text[i]) != std::string_view::npos
                             : len == 1 ? IsControlCharacter(text[i])
                                        : len == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        const std::size_t step = len == 0 ? 1 : len;
        if (control)
            out += with;
        else
            out.append(text.substr(i, step));
        i += step;
    }
    return out;
}
