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

// The value of parameter name also in its RFC 2231 forms: name*=charset''%XX
// text, and sections name*0=, name*1*= ... joined in order. The extended form
// wins over a plain name= beside it; its charset is converted to UTF-8 where
// the system's converter knows it, its bytes kept as they are otherwise.
std::string ExtendedHeaderParameter(std::string_view value, std::string_view name);
