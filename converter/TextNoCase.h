#pragma once
// The utility's one case-insensitive comparison: ASCII letters only, as
// names, labels and charsets compare.

#include <string_view>

bool SameTextNoCase(std::string_view a, std::string_view b);
