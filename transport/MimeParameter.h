#pragma once
// Parameters of a MIME header value (RFC 2045 5.1): "type/sub; a=token;
// b="quoted string"". Attribute names compare without regard to case.

#include <string>
#include <string_view>

// The value of parameter name in the (unfolded) header value, unquoted; empty
// when the parameter is absent. A quoted value without its closing quote runs
// to the end of the text.
std::string HeaderParameter(std::string_view value, std::string_view name);

// The value up to its first ";", without surrounding blanks.
std::string MainValue(std::string_view value);
