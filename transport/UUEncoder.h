#pragma once
// Uuencoding of attachment bytes: lines of 45 bytes ("M" and 60 characters),
// the value 0 written as a blank.

#include <string>
#include <string_view>

// Appends the lines (each ended by CR LF) for one block; only the last block
// of a file may hold a number of bytes that is not a multiple of 45.
void UUEncodeBlock(std::string_view bytes, std::string& out);
