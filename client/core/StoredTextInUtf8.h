#pragma once
// A stored message's text as the view, printing, a reply's quote and a
// forward show it: the body keeps the bytes of the charset its header names,
// and this is the one place they become UTF-8 for the screen.

#include <string>
#include <vector>

// text (header, empty line, body) with the body converted from the charset
// of its header's Content-Type. Unchanged when the text has no body, names no
// charset, or one the converter does not know or the screen already reads.
std::vector<std::string> StoredTextInUtf8(const std::vector<std::string>& text);

// text (header, empty line, body) whose body was converted to UTF-8, with the
// charset parameter of its header's Content-Type (or an older reader's line
// of the kept text's type) saying "utf-8", so the label matches the bytes.
std::vector<std::string> LabelledAsUtf8(std::vector<std::string> text);
