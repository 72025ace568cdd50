/*
 * Parses, edits and writes back REGEDIT4 text that holds string and dword values. Parse reads the
 * text line by line: each bracketed line creates its key through CreateKey, and the values below
 * it are gathered and set on that key when the next key starts. byPath_ maps a case-folded key
 * path to the key's index in keys_. Values are found by a case-insensitive linear search until a
 * key reaches kIndexedFrom values; from then on byName_ indexes them. Serialize writes the keys in
 * keys_ order, quoting names and strings with AppendQuoted.
 */
#include "platform/RegistryTree.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"

#include <algorithm>

namespace {

// Gives a hex digit's value in either case, or -1; every caller tests for >= 0 before using it.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

const char kHex[] = "0123456789abcdef";

void AppendQuoted(std::string& out, std::string_view bytes)
{
    out += '"';
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Bytes that stand as they are go over in one piece.
        std::size_t run = pos;
        // Backslash and quote get a backslash escape; bytes below 0x20 and DEL become \x and two
        // lower-case hex digits, so a tab becomes \x09. Bytes 0x80 and above pass unchanged.
        while (run < bytes.size() && bytes[run] != '\\' && bytes[run] != '"' &&
               static_cast<unsigned char>(bytes[run]) >= 0x20 && bytes[run] != 0x7F)
            ++run;
        out.append(bytes.substr(pos, run - pos));
        if (run == bytes.size())
            break;
        const char ch = bytes[run];
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        pos = run + 1;
    }
    out += '"';
}

// Reads one line of a REGEDIT4 value and reports faults with the line number.
class LineParser {
public:
    LineParser(std::string_view line, const std::string& file, int number) : line_(line), file_(file), number_(number)
    {
    }

    [[noreturn]] void Fail(const std::string& why) const
    {
        // The message names the file and the line that was being read.
        throw ERegistryError("Settings file " + file_ + ", line " + std::to_string(number_) + ": " + why);
    }

    RegistryValue Value()
    {
        RegistryValue v;
        // '@' is the unnamed default value, left with an empty Name, which Serialize writes back
        // as '@'.
        if (Peek() == '@') {
            ++pos_;
        } else if (Peek() == '"') {
            v.Name = Quoted();
        } else {
            Fail("expected a quoted value name");
        }
        if (Peek() != '=')
            Fail("expected '=' after the value name");
        ++pos_;
        if (Peek() == '"') {
            v.Kind = RegistryKind::String;
            v.Text = Quoted();
        } else if (line_.substr(pos_, 6) == "dword:") {
            pos_ += 6;
            v.Kind = RegistryKind::DWord;
            const std::size_t start = pos_;
            std::uint32_t n = 0;
            // Hex digits are read up to the first non-digit, in either case. Example:
            // dword:ffffffff gives n = 4294967295, stored as Number -1.
            while (pos_ < line_.size() && HexDigit(line_[pos_]) >= 0) {
                n = (n << 4) | std::uint32_t(HexDigit(line_[pos_]));
                ++pos_;
            }
            // More than eight digits is refused here, after the loop, so a value whose high digits
            // were shifted out of n is never stored.
            if (pos_ == start || pos_ - start > 8)
                Fail("a dword needs one to eight hexadecimal digits");
            v.Number = static_cast<std::int32_t>(n);
        } else {
            Fail("unsupported value kind (only strings and dwords are kept)");
        }
        // Nothing may follow the value, not even a space.
        if (pos_ != line_.size())
            Fail("unexpected text after the value");
        return v;
    }

private:
    char Peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }

    // Called with pos_ on the opening quote; it returns with pos_ just past the closing quote.
    std::string Quoted()
    {
        ++pos_; // opening quote
        std::string out;
        while (true) {
            // Plain bytes up to the next quote or escape go over in one piece.
            std::size_t run = pos_;
            while (run < line_.size() && line_[run] != '"' && line_[run] != '\\')
                ++run;
            out.append(line_.substr(pos_, run - pos_));
            pos_ = run;
            if (pos_ >= line_.size())
                Fail("missing closing quote");
            if (line_[pos_++] == '"')
                return out;
            // A backslash at the very end of the line has nothing left to escape.
            if (pos_ >= line_.size())
                Fail("missing closing quote");
            const char e = line_[pos_++];
            if (e == '\\' || e == '"') {
                out += e;
            } else if (e == 'x' && pos_ + 2 <= line_.size() && HexDigit(line_[pos_]) >= 0 &&
                       HexDigit(line_[pos_ + 1]) >= 0) {
                out += static_cast<char>(HexDigit(line_[pos_]) * 16 + HexDigit(line_[pos_ + 1]));
                pos_ += 2;
            } else {
                Fail(std::string("unknown escape \\") + e);
            }
        }
    }

    std::string_view line_;
    const std::string& file_;
    int number_;
    std::size_t pos_ = 0;
};

} // namespace

// Gives values_.size() when the name is absent. Case is ignored by both paths: byName_ is keyed by
// the lower-cased name, and the linear scan uses SameText.
std::size_t RegistryKey::PlaceOf(std::string_view name) const
{
    if (!byName_.empty()) {
        const auto it = byName_.find(AsciiLowerCase(name));
        return it == byName_.end() ? values_.size() : it->second;
    }
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (SameText(values_[i].Name, name))
            return i;
    return values_.size();
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const
{
    const std::size_t place = PlaceOf(name);
    return place < values_.size() ? &values_[place] : nullptr;
}

void RegistryKey::SetValue(RegistryValue value)
{
    std::size_t place = 0;
    if (!byName_.empty()) {
        // try_emplace keeps an existing name's place, and a new name gets the end of values_,
        // where push_back below puts it.
        place = byName_.try_emplace(AsciiLowerCase(value.Name), values_.size()).first->second;
    } else {
        place = PlaceOf(value.Name);
        // The index is built only when this new name brings the count to kIndexedFrom, covering
        // the existing values and the new one.
        if (place == values_.size() && values_.size() + 1 == kIndexedFrom) {
            for (std::size_t i = 0; i < values_.size(); ++i)
                byName_.emplace(AsciiLowerCase(values_[i].Name), i);
            byName_.emplace(AsciiLowerCase(value.Name), values_.size());
        }
    }
    if (place < values_.size()) {
        // Setting "Color" over "color" keeps the spelling "color".
        value.Name = std::move(values_[place].Name); // the case first written stays
        values_[place] = std::move(value);
        return;
    }
    values_.push_back(std::move(value));
}

bool RegistryKey::RemoveValue(std::string_view name)
{
    const std::size_t place = PlaceOf(name);
    if (place == values_.size())
        return false;
    if (!byName_.empty()) {
        byName_.erase(AsciiLowerCase(name));
        // Erasing from values_ moves each later value down one place, so indexes above place drop
        // by one.
        for (auto& entry : byName_)
            if (entry.second > place)
                --entry.second;
    }
    values_.erase(values_.begin() + std::ptrdiff_t(place));
    return true;
}

// Lower-cases each part between backslashes, except a part that contains '/', which stays as
// written. Example: Software\Zvk\C:/Mail becomes software\zvk\C:/Mail. The length never changes.
std::string RegistryTree::FoldedPath(std::string_view path)
{
    std::string folded(path);
    std::size_t start = 0;
    // The <= also visits an empty last part; start then passes the size and the loop ends.
    while (start <= folded.size()) {
        std::size_t end = folded.find('\\', start);
        if (end == std::string::npos)
            end = folded.size();
        const auto first = folded.begin() + std::ptrdiff_t(start), last = folded.begin() + std::ptrdiff_t(end);
        if (std::find(first, last, '/') == last)
            std::transform(first, last, first, AsciiLower);
        start = end + 1;
    }
    return folded;
}

RegistryKey* RegistryTree::FindKey(std::string_view path)
{
    const auto it = byPath_.find(FoldedPath(path));
    return it == byPath_.end() ? nullptr : &keys_[it->second];
}

const RegistryKey* RegistryTree::FindKey(std::string_view path) const
{
    // The non-const lookup only reads the tree, so the const form reuses it.
    return const_cast<RegistryTree*>(this)->FindKey(path);
}

RegistryKey& RegistryTree::CreateKey(std::string_view path)
{
    if (!IsValidKeyPath(path))
        throw ERegistryError("Invalid settings key '" + std::string(path) + "'");
    // Folding keeps every character's place, so a prefix of the folded path
    // is the folded form of the same prefix of path.
    const std::string folded = FoldedPath(path);
    if (const auto it = byPath_.find(folded); it != byPath_.end())
        return keys_[it->second];
    // Ancestors exist from the root down, so the missing ones follow the
    // deepest one that is there.
    std::size_t start = 0;
    // Searches from the deepest parent upward. Example: for a\b\c with only a present, a\b is
    // missed and a is found, so start points at b and a\b and then a\b\c are created.
    for (std::size_t end = folded.rfind('\\'); end != std::string::npos; end = folded.rfind('\\', end - 1)) {
        if (byPath_.find(std::string_view(folded).substr(0, end)) != byPath_.end()) {
            start = end + 1;
            break;
        }
        if (end == 0)
            break;
    }
    while (true) {
        const std::size_t end = folded.find('\\', start);
        const std::size_t length = end == std::string::npos ? folded.size() : end;
        // Each new key keeps the caller's spelling of its prefix, while the index holds the folded
        // form. Growing keys_ can move existing keys, so pointers or references taken earlier may
        // not survive.
        keys_.emplace_back(std::string(path.substr(0, length)));
        byPath_.emplace(folded.substr(0, length), keys_.size() - 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return keys_.back();
}

bool RegistryTree::EraseKey(std::string_view path)
{
    const std::string folded = FoldedPath(path);
    if (byPath_.find(folded) == byPath_.end())
        return false; // a key's ancestors always exist, so nothing lies below it either
    std::vector<bool> gone(keys_.size(), false);
    for (auto it = byPath_.begin(); it != byPath_.end();) {
        const std::string_view p = it->first;
        // Only the key and its descendants match: erasing a\b removes a\b\c but not a\bc.
        if (p.starts_with(folded) && (p.size() == folded.size() || p[folded.size()] == '\\')) {
            gone[it->second] = true;
            it = byPath_.erase(it);
        } else {
            ++it;
        }
    }
    // The keys that stay close up in their order; the index follows them.
    std::vector<std::size_t> place(keys_.size(), 0);
    // place maps each kept old index to its new one; with keys 0 to 3 and key 1 gone, 2 moves to 1
    // and 3 to 2.
    std::size_t next = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (gone[i])
            continue;
        place[i] = next;
        if (next != i)
            keys_[next] = std::move(keys_[i]);
        ++next;
    }
    keys_.erase(keys_.begin() + std::ptrdiff_t(next), keys_.end());
    for (auto& entry : byPath_)
        entry.second = place[entry.second];
    return true;
}

bool RegistryTree::IsValidKeyPath(std::string_view path)
{
    // No part may be empty, so a leading, trailing or doubled backslash is refused; control bytes
    // are refused too, since the path must fit on one line.
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string_view::npos)
        return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

bool RegistryTree::SameKeyPath(std::string_view a, std::string_view b)
{
    // Folding never changes a length, so paths of different lengths cannot match.
    if (a.size() != b.size())
        return false;
    while (true) {
        const std::size_t ea = a.find('\\'), eb = b.find('\\');
        const std::string_view ca = a.substr(0, ea), cb = b.substr(0, eb);
        // Uses the same rule as FoldedPath: a part containing '/' must match exactly, and other
        // parts match ignoring ASCII case.
        const bool folder = ca.find('/') != std::string_view::npos || cb.find('/') != std::string_view::npos;
        if (folder ? ca != cb : !SameText(ca, cb))
            return false;
        // Both paths must run out at the same part; if only one has a further separator, they
        // differ.
        if (ea == std::string_view::npos || eb == std::string_view::npos)
            return ea == eb;
        a.remove_prefix(ea + 1);
        b.remove_prefix(eb + 1);
    }
}

RegistryTree RegistryTree::Parse(std::string_view text, const std::string& fileName)
{
    RegistryTree tree;
    // Room for the keys the file names, so the index is not rebuilt as it grows.
    std::size_t keyLines = 0;
    // Counts "[" lines after a newline; ancestors created without a line of their own are not
    // counted, so this is only an estimate.
    for (std::size_t at = text.find("\n["); at != std::string_view::npos; at = text.find("\n[", at + 2))
        ++keyLines;
    tree.keys_.reserve(keyLines);
    tree.byPath_.reserve(keyLines);
    RegistryKey* current = nullptr;
    // The values of current's block, set when the block ends, so that its
    // key grows once.
    std::vector<RegistryValue> block;
    const auto endBlock = [&] {
        if (block.empty())
            return;
        // Reserving here means the key's value list grows at most once per block.
        current->values_.reserve(current->values_.size() + block.size());
        for (auto& v : block)
            current->SetValue(std::move(v));
        block.clear();
    };
    int number = 0;
    bool sawHeader = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // A line may end in \n, \r\n or a lone \r, and each counts as one line.
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        ++number;

        LineParser parser(line, fileName, number);
        if (!sawHeader) {
            // The first line must be exactly REGEDIT4, with nothing before it.
            if (line != "REGEDIT4")
                parser.Fail("not a settings file (the first line must be REGEDIT4)");
            sawHeader = true;
            continue;
        }
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                parser.Fail("a key line must end with ']'");
            const std::string_view path = line.substr(1, line.size() - 2);
            if (!IsValidKeyPath(path))
                parser.Fail("invalid key name");
            // The block is set before CreateKey runs, because adding a key can move keys_ and
            // leave current pointing at freed memory.
            endBlock();
            current = &tree.CreateKey(path);
            continue;
        }
        if (!current)
            parser.Fail("a value before the first key");
        block.push_back(parser.Value());
        // Line records where the value stood in the file.
        block.back().Line = number;
    }
    endBlock();
    if (!sawHeader && !text.empty())
        LineParser("", fileName, 1).Fail("not a settings file (the first line must be REGEDIT4)");
    return tree;
}

std::string RegistryTree::Serialize() const
{
    // A size estimate so out rarely grows: 10 for the header line, 6 per key for its blank line,
    // brackets and line end, and 24 per value.
    std::size_t size = 10;
    for (const auto& key : keys_) {
        size += key.Path().size() + 6;
        for (const auto& v : key.Values())
            size += v.Name.size() + v.Text.size() + 24; // quotes, "=", dword text, escapes aside
    }
    std::string out;
    out.reserve(size);
    out += "REGEDIT4\r\n";
    for (const auto& key : keys_) {
        out += "\r\n[";
        out += key.Path();
        out += "]\r\n";
        for (const auto& v : key.Values()) {
            if (v.Name.empty())
                out += '@';
            else
                AppendQuoted(out, v.Name);
            out += '=';
            if (v.Kind == RegistryKind::String) {
                AppendQuoted(out, v.Text);
            } else {
                out += "dword:";
                const auto n = static_cast<std::uint32_t>(v.Number);
                // A dword is always eight hex digits, most significant first; Number -1 gives
                // dword:ffffffff and 26 gives dword:0000001a.
                for (int shift = 28; shift >= 0; shift -= 4)
                    out += kHex[(n >> shift) & 15];
            }
            out += "\r\n";
        }
    }
    return out;
}
