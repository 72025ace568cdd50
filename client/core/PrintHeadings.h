#pragma once
// The lines a message is printed with. Each returns a new list: the heading
// lines never enter the text shown, the store's text or what a reply quotes.

#include <string>
#include <vector>

// A view window's text: with full headers off, "From:    ", "Date:    " and
// "Subject: " lines with the header panel's values, then two lines of one
// blank, ahead of the text; with full headers on, the text as it is.
std::vector<std::string> ViewerPrintLines(const std::vector<std::string>& shownText, const std::string& from,
                                          const std::string& date, const std::string& subject, bool fullHeaders);

// A stored message printed from a mailbox window: with full headers off, five
// lines of one blank ahead of the message text; with them on, the text as it
// is. The text is shown as its charset's characters (StoredTextInUtf8).
std::vector<std::string> StoredMessagePrintLines(const std::vector<std::string>& messageText, bool fullHeaders);
