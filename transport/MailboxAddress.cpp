#include "transport/MailboxAddress.h"

#include "transport/EncodedWords.h"

#include <vector>

namespace {

enum class Kind { Blank, Atom, Quoted, Comment, Angle, Separator };

struct Token {
    Kind kind;
    std::size_t begin, end; // the token's bytes in the value
    std::string content;    // a quoted string's or a comment's text, unescaped; the address in brackets
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsAtom(char c)
{
    return IsBlank(c) || c == '"' || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' || c == '<';
}

// Finds encoded words in one value, asked at rising positions: what it looked
// up once is kept, so a value full of "=?" that never close costs one pass.
class WordFinder {
public:
    explicit WordFinder(std::string_view s) : s_(s) {}

    // Just past the encoded word that starts at i, when one does: its text
    // may hold specials that would otherwise split it (RFC 2047 2: no blanks
    // inside).
    std::size_t EndOfWordAt(std::size_t i)
    {
        if (s_.substr(i, 2) != "=?")
            return 0;
        const std::size_t q = s_.find('?', i + 2);
        if (q == std::string_view::npos || q == i + 2 || q + 2 >= s_.size() || s_[q + 2] != '?')
            return 0;
        if (std::string_view("QqBb").find(s_[q + 1]) == std::string_view::npos)
            return 0;
        const std::size_t close = Cached(close_, q + 3, [&](std::size_t from) { return s_.find("?=", from); });
        if (close == std::string_view::npos)
            return 0;
        if (Cached(blank_, i, [&](std::size_t from) { return s_.find_first_of(" \t\r\n", from); }) < close)
            return 0;
        return close + 2;
    }

private:
    // The first place at or after from that find gives, taken from the one
    // found before when that lies beyond from.
    template <class Find>
    static std::size_t Cached(std::size_t& found, std::size_t from, Find find)
    {
        if (found == kUnknown || (found != std::string_view::npos && found < from))
            found = find(from);
        return found;
    }

    static constexpr std::size_t kUnknown = std::string_view::npos - 1;
    std::string_view s_;
    std::size_t close_ = kUnknown, blank_ = kUnknown;
};

// Just past the delimited text that opens at i and closes with close; the
// unescaped text between into content. Comments nest. 0 when it never closes.
std::size_t Delimited(std::string_view s, std::size_t i, char close, bool nests, std::string& content)
{
    int depth = 1;
    for (std::size_t j = i + 1; j < s.size(); ++j) {
        const char c = s[j];
        if (c == '\\' && j + 1 < s.size() && close != '>') {
            content.push_back(s[++j]);
            continue;
        }
        if (nests && c == s[i])
            ++depth;
        else if (c == close && --depth == 0)
            return j + 1;
        content.push_back(c);
    }
    return 0;
}

std::vector<Token> Tokens(std::string_view s)
{
    std::vector<Token> out;
    WordFinder words(s);
    // Once a quote runs to the end unclosed, so does every later one.
    bool quotesClose = true;
    const auto quotedEnd = [&](std::size_t at, std::string& content) {
        const std::size_t end = quotesClose ? Delimited(s, at, '"', false, content) : 0;
        quotesClose = end != 0;
        return end;
    };
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        Token t{Kind::Atom, i, i, {}};
        if (IsBlank(c)) {
            t.kind = Kind::Blank;
            while (t.end < s.size() && IsBlank(s[t.end]))
                ++t.end;
        } else if (c == ',' || c == ';' || c == ':') {
            t.kind = Kind::Separator;
            t.end = i + 1;
        } else if (c == '(' || c == '<') {
            // An unclosed comment or bracket runs to the end of the value.
            t.kind = c == '(' ? Kind::Comment : Kind::Angle;
            t.end = Delimited(s, i, c == '(' ? ')' : '>', c == '(', t.content);
            if (t.end == 0)
                t.end = s.size();
        } else if (c == '"' && (t.end = quotedEnd(i, t.content)) != 0) {
            t.kind = Kind::Quoted;
        } else {
            // A quote that never closes, or a stray ">" or ")", is text of the atom.
            t.content.clear();
            t.end = i;
            for (;;) {
                const std::size_t w = words.EndOfWordAt(t.end);
                t.end = w != 0 ? w : t.end + 1;
                if (t.end >= s.size())
                    break;
                if (s[t.end] == '"') {
                    std::string unused;
                    if (quotedEnd(t.end, unused) == 0)
                        continue;
                    break;
                }
                if (EndsAtom(s[t.end]))
                    break;
            }
        }
        i = t.end;
        out.push_back(std::move(t));
    }
    return out;
}

bool IsWord(const Token& t) { return t.kind == Kind::Atom || t.kind == Kind::Quoted; }

// A phrase's words as one text before decoding: a quoted string's text
// unquoted, one blank where the words stood apart.
std::string Joined(std::string_view s, const std::vector<Token>& tokens, std::size_t first, std::size_t last)
{
    std::string out;
    bool apart = false;
    for (std::size_t k = first; k < last; ++k) {
        const Token& t = tokens[k];
        if (!IsWord(t)) {
            apart = true;
            continue;
        }
        if (apart && !out.empty())
            out.push_back(' ');
        apart = false;
        if (t.kind == Kind::Quoted)
            out += t.content;
        else
            out.append(s.substr(t.begin, t.end - t.begin));
    }
    return out;
}

std::string Trimmed(std::string s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The display text of a phrase: encoded words are decoded, also in a quoted
// string, where mailers put them although RFC 2047 5 does not allow it.
std::string DisplayText(const std::string& joined) { return Trimmed(HeaderText(joined)); }

} // namespace

std::optional<MailboxAddress> MailboxAddress::FirstOf(std::string_view value)
{
    // Raw ISO-2022-JP holds specials (":", "<") among its 7-bit bytes.
    if (value.find('\x1b') != std::string_view::npos)
        if (const std::string text = RawIso2022JpInUtf8(value); text != value)
            return FirstOf(text);
    const std::vector<Token> tokens = Tokens(value);
    std::size_t first = 0;
    std::vector<std::size_t> words;
    std::string comment;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (IsWord(t)) {
            if (words.empty())
                first = k;
            words.push_back(k);
        } else if (t.kind == Kind::Comment) {
            comment = t.content;
        } else if (t.kind == Kind::Angle) {
            MailboxAddress m{Trimmed(t.content),
                             words.empty() ? std::string() : DisplayText(Joined(value, tokens, first, k))};
            if (m.Address.empty())
                return std::nullopt;
            return m;
        } else if (t.kind == Kind::Separator) {
            if (value[t.begin] == ':') {
                // A group's name is no mailbox: its members follow.
                words.clear();
                comment.clear();
            } else if (!words.empty()) {
                break;
            }
        }
    }
    if (words.empty())
        return std::nullopt;
    // A bare address: the words that stand together from the first on (a
    // second one after a blank is another address a mailer wrote badly).
    std::string address;
    for (std::size_t k = words.front(); k < tokens.size() && IsWord(tokens[k]); ++k)
        address.append(value.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
    // Without "@" it is a local mailbox's name, one plain word.
    if (address.find('@') == std::string::npos &&
        (words.size() > 1 || tokens[words.front()].kind == Kind::Quoted || address.starts_with("=?")))
        return std::nullopt;
    std::string name = DisplayText(comment);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return MailboxAddress{std::move(address), std::move(name)};
}

std::string AddressFieldText(std::string_view value)
{
    if (value.find('\x1b') != std::string_view::npos)
        if (const std::string text = RawIso2022JpInUtf8(value); text != value)
            return AddressFieldText(text);
    const std::vector<Token> tokens = Tokens(value);
    std::string out;
    std::size_t plainFrom = 0; // the start of the bytes not yet written
    bool quoted = false;
    for (std::size_t k = 0; k < tokens.size();) {
        if (!IsWord(tokens[k])) {
            ++k;
            continue;
        }
        std::size_t last = k;
        while (last < tokens.size() && (IsWord(tokens[last]) || tokens[last].kind == Kind::Blank))
            ++last;
        // A display name stands before its brackets, or at the end of a line
        // whose brackets the next folded line holds.
        const bool named = last == tokens.size() || tokens[last].kind == Kind::Angle;
        const std::string joined = Joined(value, tokens, k, last);
        if (const std::string name = Trimmed(DecodeHeaderWords(joined)); named && name != Trimmed(joined)) {
            if (name.find_first_of("\"(),;:<>") != std::string::npos) {
                std::size_t end = last;
                while (tokens[end - 1].kind == Kind::Blank)
                    --end;
                out += DecodeHeaderWords(value.substr(plainFrom, tokens[k].begin - plainFrom));
                out.push_back('"');
                for (char c : name) {
                    if (c == '"' || c == '\\')
                        out.push_back('\\');
                    out.push_back(c);
                }
                out.push_back('"');
                plainFrom = tokens[end - 1].end;
                quoted = true;
            }
        }
        k = last;
    }
    if (!quoted)
        return DecodeHeaderWords(value);
    return out + DecodeHeaderWords(value.substr(plainFrom));
}
