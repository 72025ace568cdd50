#pragma once
// Addresses as a session without SMTPUTF8 can carry them (RFC 5321 4.1.2,
// RFC 5322 3.4.1): 7-bit only.

#include <optional>
#include <string>
#include <string_view>

// address with its domain in the ASCII form of IDNA (RFC 5890, "xn--"
// labels); unchanged when it is 7-bit already. Nothing when its local part
// holds a byte above 126, which only SMTPUTF8 (RFC 6531) could carry, or when
// its domain has no ASCII form.
std::optional<std::string> AsciiAddress(std::string_view address);

// The part after the last "@"; empty without one.
std::string_view DomainOf(std::string_view address);
