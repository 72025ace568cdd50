#pragma once
// The one place where stored bytes meet screen text. Stored bytes are UTF-8;
// any byte that is not part of a valid UTF-8 sequence is read as Windows-1252,
// so old 8-bit mail still shows its accents.

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// Bytes from a file or the wire, as text for the screen.
QString BytesToScreen(std::string_view bytes);

// Text a person typed, as bytes to store or send (UTF-8).
std::string ScreenToBytes(const QString& text);

// Length of the longest prefix of bytes, at most capacity long, that does not
// end inside a UTF-8 sequence.
std::size_t Utf8CutLength(std::string_view bytes, std::size_t capacity);

// bytes cut to capacity, backing off to a character boundary.
std::string CutToCapacity(std::string_view bytes, std::size_t capacity);

// Length of the valid UTF-8 sequence starting at bytes[pos], or 0 when the byte
// there does not start one.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t pos);
