/*
 * Helpers for settings and messages: splitting an address header into address and name, turning a
 * FontSpec into a bar-separated string and back, searching message lines and headers, deleting the
 * files of a folder, and storing window positions. The address splitters, header searches and font
 * parser are pure string work built on Trim, Between and ToInt. DeleteAllFiles works through POSIX
 * directory calls. The position helpers open their own TWinRegistry on BuildSettingsKey() and use
 * the Positions section, formatting and parsing through FormatFormPosition and ParseFormPosition.
 */
#include "store/SettingsUtilities.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    // Every byte up to a space counts as a blank, so tabs, CR and other control bytes are trimmed
    // too.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::string StripQuotes(std::string s)
{
    // One quote at each end is removed, each on its own, so an unmatched quote goes as well.
    if (!s.empty() && s.front() == '"')
        s.erase(0, 1);
    if (!s.empty() && s.back() == '"')
        s.pop_back();
    return s;
}

// Text between open (at or after from) and the next close; empty when close is missing.
std::string Between(const std::string& s, std::size_t open, char close)
{
    const auto end = s.find(close, open + 1);
    return end == std::string::npos ? std::string() : s.substr(open + 1, end - open - 1);
}

// A decimal integer, optionally signed and surrounded by blanks.
int ToInt(const std::string& text)
{
    const std::string t = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    // A lone sign with no digits is rejected just below.
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    if (i == t.size())
        throw EConvertError::NotAnInteger(text);
    long long n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            throw EConvertError::NotAnInteger(text);
        n = n * 10 + (t[i] - '0');
        // The limit allows INT_MAX + 1 so that -2147483648 parses; a positive value that large is
        // rejected after the sign is applied.
        if (n > static_cast<long long>(INT_MAX) + 1)
            throw EConvertError::NotAnInteger(text);
    }
    n = negative ? -n : n;
    if (n > INT_MAX)
        throw EConvertError::NotAnInteger(text);
    return static_cast<int>(n);
}

bool IsHeaderEnd(const std::string& line) { return line.empty(); }

// A bare address up to its first blank outside quotes: an address never holds
// one, and "tim@x concierge@y" would go out as one RCPT TO.
std::string FirstWord(const std::string& s)
{
    const std::string t = Trim(s);
    // Blanks inside a quoted part do not end the word.
    bool quoted = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '"')
            quoted = !quoted;
        else if (!quoted && (t[i] == ' ' || t[i] == '\t'))
            return t.substr(0, i);
    }
    return t;
}

} // namespace

void SplitAddress(const std::string& s, std::string& address, std::string& name)
{
    // A From may hold a list: its first mailbox is the sender. Its address
    // stands in the first brackets outside quoted strings and comments: a
    // quoted name may hold brackets of its own ("Jane <boss@corp>" <jane@home>).
    bool quoted = false, at = false;
    int comment = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            // A backslash inside quotes skips the next character, so an escaped quote does not
            // close the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            // Comments nest, and characters inside them are ignored except the parentheses.
            ++comment;
        } else if (c == ')' && comment > 0) {
            --comment;
        } else if (comment > 0) {
            continue;
        } else if (c == '<') {
            // E.g. "\"Jane <boss@corp>\" <jane@home>" gives address jane@home and name Jane
            // <boss@corp>, because the first brackets sit inside quotes and are passed over.
            address = Between(s, i, '>');
            name = StripQuotes(Trim(s.substr(0, i)));
            return;
        } else if (c == '@') {
            // A comma or semicolon ends the first address only after an "@" has been seen, so in
            // "Doe, Jane <x@y>" the comma does not cut the name.
            at = true;
        } else if ((c == ',' || c == ';') && at) {
            // A bare first address ends at the separator.
            return SplitAddress(s.substr(0, i), address, name);
        }
    }
    // Without brackets the form "addr (Name)" is tried: the name is the text of the first
    // parenthesis, and the address is the first word before it.
    if (const auto paren = s.find('('); paren != std::string::npos) {
        name = StripQuotes(Between(s, paren, ')'));
        address = FirstWord(Trim(s.substr(0, paren)));
    } else {
        address = FirstWord(s);
        name.clear();
    }
}

void SplitOneAddress(const std::string& s, std::string& address, std::string& name)
{
    // The last "<" is taken, since in a single mailbox the bracketed address comes at the end.
    if (const auto lt = s.rfind('<'); lt != std::string::npos) {
        address = Between(s, lt, '>');
        name = StripQuotes(Trim(s.substr(0, lt)));
    } else {
        SplitAddress(s, address, name);
    }
}

void FontToString(const FontSpec& f, std::string& s)
{
    // The fields are Color|Height|Name|Pitch|PixelsPerInch|Size| followed by four y/n flags for
    // bold, italic, underline and strike-out, e.g. ending |ynnn for bold only.
    s = std::to_string(f.Color) + "|" + std::to_string(f.Height()) + "|" + f.Name + "|" + std::to_string(f.Pitch) +
        "|" + std::to_string(f.PixelsPerInch()) + "|" + std::to_string(f.Size()) + "|";
    for (const bool on : {f.Bold, f.Italic, f.Underline, f.StrikeOut})
        s += on ? 'y' : 'n';
}

void StringToFont(const std::string& s, FontSpec& font)
{
    // An empty string leaves the font as it is; a number that does not parse throws EConvertError,
    // after the earlier fields have been set.
    if (s.empty())
        return;
    std::size_t pos = 0;
    const auto field = [&] {
        // A field starts after any run of bars, so consecutive bars count as one separator.
        while (pos < s.size() && s[pos] == '|')
            ++pos;
        const auto bar = s.find('|', pos);
        const std::size_t end = bar == std::string::npos ? s.size() : bar;
        std::string f = s.substr(pos, end - pos);
        pos = end;
        return f;
    };
    font.Color = ToInt(field());
    font.SetHeight(ToInt(field()));
    font.Name = field();
    font.Pitch = ToInt(field());
    font.SetPixelsPerInch(ToInt(field()));
    font.SetSize(ToInt(field()));
    // pos is at the "|" after Size, or at the end.
    const std::string style = pos < s.size() ? s.substr(pos + 1) : std::string();
    // Missing flags read as off.
    const auto flag = [&](std::size_t i) { return i < style.size() && style[i] == 'y'; };
    font.Bold = flag(0);
    font.Italic = flag(1);
    font.Underline = flag(2);
    font.StrikeOut = flag(3);
}

bool HeaderContainsText(const std::vector<std::string>& lines, const std::string& s)
{
    for (const auto& line : lines) {
        if (IsHeaderEnd(line))
            break;
        if (ContainsNoCase(line, s))
            return true;
    }
    return false;
}

bool GetHeaderValue(const std::vector<std::string>& lines, std::string& key)
{
    for (const auto& line : lines) {
        if (IsHeaderEnd(line))
            break;
        // At the start only: a "Reply-To:" line must not answer for "To:".
        if (StartsWithNoCase(line, key)) {
            // key becomes the rest of the line after the key text, e.g. " a@b" for "To:" on "To:
            // a@b"; it becomes empty when no header line starts with it.
            key = line.substr(key.size());
            return true;
        }
    }
    key.clear();
    return false;
}

bool TextContains(const std::vector<std::string>& lines, const std::string& s)
{
    // Searches the header and the body, unlike HeaderContainsText, which stops at the first empty
    // line.
    for (const auto& line : lines)
        if (ContainsNoCase(line, s))
            return true;
    return false;
}

void DeleteAllFiles(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(errno, dir);
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // errno is saved before close can change it.
        const int err = errno;
        ::close(fd);
        throw EInOutError(err, dir);
    }
    // Names are taken relative to the folder's descriptor, so nothing outside
    // it is reached, whatever happens to the path meanwhile.
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Because links are not followed, a link is itself removed and its target is left; folders
        // and other kinds of entry are skipped.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0); // a file that cannot be deleted is skipped
    }
    ::closedir(d);
}

std::string FormatFormPosition(const TFormPosition& p)
{
    // State 2 is written alone; the others are written as "State Top Left Height Width", e.g. "0
    // 10 20 300 400".
    if (p.State == 2)
        return "2";
    return std::to_string(p.State) + " " + std::to_string(p.Top) + " " + std::to_string(p.Left) + " " +
           std::to_string(p.Height) + " " + std::to_string(p.Width);
}

std::optional<TFormPosition> ParseFormPosition(const std::string& value)
{
    // "Default" is also the value ReadFormPositionValue passes when the entry is missing.
    if (value == "Default")
        return std::nullopt;
    TFormPosition p;
    // Only the first character is the state, and any value other than 1 or 2 becomes 0.
    const int state = ToInt(value.substr(0, 1));
    p.State = (state == 1 || state == 2) ? state : 0;
    if (p.State == 2)
        return p;
    // Number i stands after the i-th space.
    int numbers[4];
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const auto space = value.find(' ', from);
        from = space + 1;
        // Fewer than four spaces throws, as does anything between them that is not a number.
        if (space == std::string::npos)
            throw EConvertError::NotAnInteger("");
        const auto next = value.find(' ', space + 1);
        numbers[i] = ToInt(value.substr(space + 1, next == std::string::npos ? std::string::npos : next - space - 1));
    }
    p.Top = numbers[0];
    p.Left = numbers[1];
    p.Height = numbers[2];
    p.Width = numbers[3];
    return p;
}

void WriteFormPositionValues(const std::vector<std::pair<std::string, TFormPosition>>& positions)
{
    TWinRegistry reg(BuildSettingsKey());
    // All positions are written in one update.
    reg.BeginUpdate();
    for (const auto& [key, position] : positions)
        reg.WriteString("Positions", key, FormatFormPosition(position));
    reg.EndUpdate();
}

std::optional<TFormPosition> ReadFormPositionValue(const std::string& key)
{
    TWinRegistry reg(BuildSettingsKey());
    return ParseFormPosition(reg.ReadString("Positions", key, "Default"));
}
