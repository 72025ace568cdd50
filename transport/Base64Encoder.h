#pragma once
// Base64 of RFC 2045 6.8 in lines of 76 characters (57 bytes), each ended by CR LF.

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t kBase64LineBytes = 57;

// Appends the lines for bytes to out; only the last block of a file may hold
// a number of bytes that is not a multiple of 57 (its line is shorter).
void EncodeBase64Lines(std::string_view bytes, std::string& out);
