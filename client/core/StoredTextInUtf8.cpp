#include "client/core/StoredTextInUtf8.h"

#include "platform/Charsets.h"
#include "transport/StoredTextCharset.h"

#include <algorithm>

std::vector<std::string> StoredTextInUtf8(const std::vector<std::string>& text)
{
    const auto blank = std::find(text.begin(), text.end(), std::string());
    if (blank == text.end())
        return text;
    const std::string charset = StoredTextCharset(text);
    if (charset.empty())
        return text;
    const auto body = CharsetLinesToUtf8(std::vector<std::string>(blank + 1, text.end()), charset);
    if (!body)
        return text;
    std::vector<std::string> out(text.begin(), blank + 1);
    out.insert(out.end(), body->begin(), body->end());
    return out;
}
