#pragma once
// Charset labels as mail and the web write them, and the name under which
// the C library's iconv serves each.

#include <string>
#include <string_view>

// The iconv name for label: the labels of the WHATWG Encoding Standard's
// table that iconv can serve, read as that table reads them (with supersets
// where mailers are known to mean them), and mail's own aliases. Any other
// label is handed on as it is, for iconv to know or not.
std::string IconvNameOfLabel(std::string_view label);

// One row of the label table, for its tests: a label and its iconv name.
struct CharsetLabel {
    const char* label;
    const char* iconvName;
};
// Every row of the label table.
std::basic_string_view<CharsetLabel> CharsetLabelTable();
