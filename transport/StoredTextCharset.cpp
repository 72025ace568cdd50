#include "transport/StoredTextCharset.h"

#include "platform/AsciiCase.h"
#include "transport/MimeParameter.h"

std::string StoredTextCharset(const std::vector<std::string>& lines)
{
    std::string contentType, textType;
    std::string* field = nullptr;
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            if (field)
                *field += line;
            continue;
        }
        field = nullptr;
        if (StartsWithNoCase(line, "Content-Type:")) {
            contentType = line.substr(13);
            field = &contentType;
        } else if (StartsWithNoCase(line, kStoredTextTypeField)) {
            // The reader's own line comes after every received one, so the last counts.
            textType = line.substr(kStoredTextTypeField.size());
            field = &textType;
        }
    }
    // Under a single-part type such a line came with the message, not from the reader.
    if (!textType.empty() && ContainsNoCase(MainValue(contentType), "multipart/"))
        return HeaderParameter(textType, "charset");
    return HeaderParameter(contentType, "charset");
}
