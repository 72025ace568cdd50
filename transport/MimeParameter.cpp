#include "transport/MimeParameter.h"

#include "platform/AsciiCase.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Skips a quoted string starting at value[i] == '"'; returns the index past it.
std::size_t SkipQuoted(std::string_view value, std::size_t i, std::string* text)
{
    for (++i; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            if (text)
                text->push_back(value[i + 1]);
            ++i;
        } else if (c == '"') {
            return i + 1;
        } else if (text) {
            text->push_back(c);
        }
    }
    return value.size();
}

} // namespace

std::string MainValue(std::string_view value)
{
    std::size_t semi = value.find(';');
    return std::string(Trim(value.substr(0, semi)));
}

std::string HeaderParameter(std::string_view value, std::string_view name)
{
    std::size_t i = 0;
    // Skip the main value; it may itself hold a quoted string.
    while (i < value.size() && value[i] != ';')
        i = value[i] == '"' ? SkipQuoted(value, i, nullptr) : i + 1;
    while (i < value.size()) {
        ++i; // the ";"
        std::size_t eq = i;
        while (eq < value.size() && value[eq] != '=' && value[eq] != ';')
            ++eq;
        if (eq >= value.size())
            return {};
        if (value[eq] == ';') {
            i = eq;
            continue;
        }
        std::string_view attr = Trim(value.substr(i, eq - i));
        std::size_t v = eq + 1;
        while (v < value.size() && IsBlank(value[v]))
            ++v;
        std::string text;
        std::size_t next;
        if (v < value.size() && value[v] == '"') {
            next = SkipQuoted(value, v, &text);
            while (next < value.size() && value[next] != ';')
                ++next;
        } else {
            next = value.find(';', v);
            if (next == std::string_view::npos)
                next = value.size();
            text = std::string(Trim(value.substr(v, next - v)));
        }
        if (SameText(attr, name))
            return text;
        i = next;
    }
    return {};
}
