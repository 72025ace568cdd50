#include "transport/StoredTextCharset.h"

#include "platform/AsciiCase.h"
#include "transport/MimeParameter.h"

std::string StoredTextCharset(const std::vector<std::string>& lines)
{
    std::string contentType;
    bool inContentType = false;
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            if (inContentType)
                contentType += line;
            continue;
        }
        inContentType = StartsWithNoCase(line, "Content-Type:");
        if (inContentType)
            contentType = line.substr(13);
    }
    return HeaderParameter(contentType, "charset");
}
