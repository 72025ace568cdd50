#pragma once
// Opening web addresses in the browser of the Options\Browser setting. The
// browser is started through the launcher with the address as its one
// argument, never through a shell.

#include <string>

// Opens url in the configured browser. With no browser configured, says so
// and opens nothing; a browser that cannot be started is reported.
void OpenURLInBrowser(const std::string& url);

// True for the addresses a message may open: http://, https:// or ftp://
// (any letter case) followed by an address with no blanks or control characters.
bool IsOpenableWebLink(const std::string& url);

// A web link clicked in a message: opened when IsOpenableWebLink, otherwise
// refused with a message. A "www." address opens as an http:// one.
void OpenMessageLink(const std::string& link);
