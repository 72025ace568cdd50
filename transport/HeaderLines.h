#pragma once
// Header lines of outgoing messages (RFC 5322).

#include <string>
#include <string_view>

// A display name as it stands before an address: quoted when it holds
// specials (RFC 5322 3.4), encoded words when it holds 8-bit text.
std::string DisplayPhrase(std::string_view name);

// "name <address>" with the display name quoted when it holds specials
// (RFC 5322 3.4) or encoded when it holds 8-bit text; the address alone when
// the name is empty. The address's domain is written in its IDNA form.
std::string NameAndAddress(std::string_view name, std::string_view address);

// line (without CR LF) folded at blanks so that no line passes 78 characters
// where a blank allows it (RFC 5322 2.2.3); the parts are joined by CR LF.
// Nothing is ever cut.
std::string FoldHeaderLine(std::string_view line);

// CR, LF and NUL become blanks, so the value stays one line; every other
// byte (ISO-2022-JP's ESC too) stays as it is.
void BlankLineBreaks(std::string& s);

// True when s holds CR, LF or NUL, which would end or split a command line.
bool HasLineBreakOrNul(std::string_view s);

// A new Message-ID value (RFC 5322 3.6.4): "<" random hex "@" the domain of
// address, or of this host when the address has none fit for it, ">".
std::string NewMessageId(std::string_view address);
