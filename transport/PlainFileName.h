#pragma once
// File names that come from a message (an attachment's name, a uuencode begin
// line) may hold folders or "..": they are reduced to a plain name so a file
// is only ever made inside the folder meant for it.

#include <string>
#include <string_view>

// The last component of name after "/", "\" or ":", control bytes removed;
// empty when nothing usable is left ("", ".", "..").
std::string PlainFileName(std::string_view name);
