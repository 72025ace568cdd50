#pragma once
// Text of other charsets (mail from other programs) as UTF-8, through the C
// library's iconv. Stored bytes stay in their own charset; this converts them
// where they are decoded for a header or shown, printed or quoted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// bytes in charset as UTF-8. Empty when the charset is unknown to the system's
// converter, or when it is UTF-8, US-ASCII or ISO-8859-1, which the screen's
// own reading already shows right. A byte the charset cannot map becomes
// U+FFFD; nothing is dropped silently.
std::optional<std::string> CharsetToUtf8(std::string_view bytes, std::string_view charset);

// Whether the system's converter knows charset (after the aliases mail uses).
bool IsKnownCharset(std::string_view charset);

// Lines of a text body in charset as UTF-8, each converted from the charset's
// initial state, as every line of ISO-2022-JP ends in ASCII (RFC 1468). Empty
// as CharsetToUtf8 is, and for a charset whose line ends are not ASCII ones
// (UTF-16, UTF-32, EBCDIC), whose stored lines cannot be read one by one.
std::optional<std::vector<std::string>> CharsetLinesToUtf8(const std::vector<std::string>& lines,
                                                          std::string_view charset);
