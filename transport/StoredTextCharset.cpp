#include "transport/StoredTextCharset.h"

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "transport/MimeParameter.h"

#include <algorithm>

namespace {

// Whether the kept text still holds bytes of another charset: 8-bit bytes
// that are no UTF-8, or the shifts of a 7-bit one (ISO-2022's ESC and SO).
// Text the reader converted on receipt is UTF-8 and holds neither.
bool NeedsItsCharset(std::vector<std::string>::const_iterator line, std::vector<std::string>::const_iterator end)
{
    for (; line != end; ++line) {
        const std::string& s = *line;
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == 0x1B || c == 0x0E)
                return true;
            if (c < 0x80) {
                ++i;
                continue;
            }
            const std::size_t n = Utf8SequenceLength(s, i);
            if (n == 0)
                return true;
            i += n;
        }
    }
    return false;
}

} // namespace

std::string StoredTextCharset(const std::vector<std::string>& lines)
{
    std::string contentType, textType;
    std::string* field = nullptr;
    const auto blank = std::find(lines.begin(), lines.end(), std::string());
    bool textTypeLast = false;
    for (auto it = lines.begin(); it != blank; ++it) {
        const std::string& line = *it;
        if (line[0] == ' ' || line[0] == '\t') {
            if (field)
                *field += line;
            continue;
        }
        field = nullptr;
        textTypeLast = false;
        if (StartsWithNoCase(line, "Content-Type:")) {
            contentType = line.substr(13);
            field = &contentType;
        } else if (StartsWithNoCase(line, kStoredTextTypeField)) {
            textType = line.substr(kStoredTextTypeField.size());
            textTypeLast = true;
        }
    }
    if (!ContainsNoCase(MainValue(contentType), "multipart/"))
        return HeaderParameter(contentType, "charset");
    // The kept text of a multipart message is UTF-8, unless an older reader
    // stored it in its own bytes and named them in its one line, always the
    // last of the header. A sender's own such line elsewhere, or above text
    // that needs no charset, is not believed.
    if (textTypeLast && blank != lines.end() && NeedsItsCharset(blank + 1, lines.end()))
        return HeaderParameter(textType, "charset");
    return {};
}
