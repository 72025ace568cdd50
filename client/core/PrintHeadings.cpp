/*
 * Builds print lines by putting heading lines ahead of a copy of the text; the stored-message path
 * first turns the text into UTF-8 through StoredTextInUtf8.
 */
#include "client/core/PrintHeadings.h"

#include "client/core/StoredTextInUtf8.h"

namespace {
// heading is taken by value, so the list that is extended and returned is the callee's own; text
// is only copied from.
std::vector<std::string> WithHeading(std::vector<std::string> heading, const std::vector<std::string>& text)
{
    heading.insert(heading.end(), text.begin(), text.end());
    return heading;
}
} // namespace

std::vector<std::string> ViewerPrintLines(const std::vector<std::string>& shownText, const std::string& from,
                                          const std::string& date, const std::string& subject, bool fullHeaders)
{
    if (fullHeaders)
        return shownText;
    return WithHeading({"From:    " + from, "Date:    " + date, "Subject: " + subject, " ", " "}, shownText);
}

std::vector<std::string> StoredMessagePrintLines(const std::vector<std::string>& messageText, bool fullHeaders)
{
    std::vector<std::string> text = StoredTextInUtf8(messageText);
    if (fullHeaders)
        return text;
    return WithHeading({" ", " ", " ", " ", " "}, text);
}
