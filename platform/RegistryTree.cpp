#include "platform/RegistryTree.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstdio>

namespace {

bool IsUnder(std::string_view path, std::string_view ancestor)
{
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           RegistryTree::SameKeyPath(path.substr(0, ancestor.size()), ancestor);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void AppendQuoted(std::string& out, std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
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
        throw ERegistryError("Settings file " + file_ + ", line " + std::to_string(number_) + ": " + why);
    }

    RegistryValue Value()
    {
        RegistryValue v;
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
            while (pos_ < line_.size() && HexDigit(line_[pos_]) >= 0) {
                n = (n << 4) | std::uint32_t(HexDigit(line_[pos_]));
                ++pos_;
            }
            if (pos_ == start || pos_ - start > 8)
                Fail("a dword needs one to eight hexadecimal digits");
            v.Number = static_cast<std::int32_t>(n);
        } else {
            Fail("unsupported value kind (only strings and dwords are kept)");
        }
        if (pos_ != line_.size())
            Fail("unexpected text after the value");
        return v;
    }

private:
    char Peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }

    std::string Quoted()
    {
        ++pos_; // opening quote
        std::string out;
        while (true) {
            if (pos_ >= line_.size())
                Fail("missing closing quote");
            const char c = line_[pos_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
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

RegistryValue* RegistryKey::FindValue(std::string_view name)
{
    for (auto& v : Values)
        if (SameText(v.Name, name))
            return &v;
    return nullptr;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const
{
    return const_cast<RegistryKey*>(this)->FindValue(name);
}

void RegistryKey::SetValue(RegistryValue value)
{
    if (RegistryValue* old = FindValue(value.Name)) {
        value.Name = old->Name; // the case first written stays
        *old = std::move(value);
    } else {
        Values.push_back(std::move(value));
    }
}

bool RegistryKey::RemoveValue(std::string_view name)
{
    for (auto it = Values.begin(); it != Values.end(); ++it) {
        if (SameText(it->Name, name)) {
            Values.erase(it);
            return true;
        }
    }
    return false;
}

RegistryKey* RegistryTree::FindKey(std::string_view path)
{
    for (auto& k : keys_)
        if (SameKeyPath(k.Path, path))
            return &k;
    return nullptr;
}

const RegistryKey* RegistryTree::FindKey(std::string_view path) const
{
    return const_cast<RegistryTree*>(this)->FindKey(path);
}

RegistryKey& RegistryTree::CreateKey(std::string_view path)
{
    if (!IsValidKeyPath(path))
        throw ERegistryError("Invalid settings key '" + std::string(path) + "'");
    std::size_t end = 0;
    while (true) {
        end = path.find('\\', end);
        const std::string_view prefix = path.substr(0, end);
        if (!FindKey(prefix))
            keys_.push_back(RegistryKey{std::string(prefix), {}});
        if (end == std::string_view::npos)
            break;
        ++end;
    }
    return *FindKey(path);
}

bool RegistryTree::EraseKey(std::string_view path)
{
    const auto before = keys_.size();
    std::erase_if(keys_, [&](const RegistryKey& k) { return SameKeyPath(k.Path, path) || IsUnder(k.Path, path); });
    return keys_.size() != before;
}

bool RegistryTree::IsValidKeyPath(std::string_view path)
{
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string_view::npos)
        return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

bool RegistryTree::SameKeyPath(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    while (true) {
        const std::size_t ea = a.find('\\'), eb = b.find('\\');
        const std::string_view ca = a.substr(0, ea), cb = b.substr(0, eb);
        const bool folder = ca.find('/') != std::string_view::npos || cb.find('/') != std::string_view::npos;
        if (folder ? ca != cb : !SameText(ca, cb))
            return false;
        if (ea == std::string_view::npos || eb == std::string_view::npos)
            return ea == eb;
        a.remove_prefix(ea + 1);
        b.remove_prefix(eb + 1);
    }
}

RegistryTree RegistryTree::Parse(std::string_view text, const std::string& fileName)
{
    RegistryTree tree;
    RegistryKey* current = nullptr;
    int number = 0;
    bool sawHeader = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        ++number;

        LineParser parser(line, fileName, number);
        if (!sawHeader) {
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
            current = &tree.CreateKey(path);
            continue;
        }
        if (!current)
            parser.Fail("a value before the first key");
        RegistryValue value = parser.Value();
        value.Line = number;
        current->SetValue(std::move(value));
    }
    if (!sawHeader && !text.empty())
        LineParser("", fileName, 1).Fail("not a settings file (the first line must be REGEDIT4)");
    return tree;
}

std::string RegistryTree::Serialize() const
{
    std::string out = "REGEDIT4\r\n";
    for (const auto& key : keys_) {
        out += "\r\n[";
        out += key.Path;
        out += "]\r\n";
        for (const auto& v : key.Values) {
            if (v.Name.empty())
                out += '@';
            else
                AppendQuoted(out, v.Name);
            out += '=';
            if (v.Kind == RegistryKind::String) {
                AppendQuoted(out, v.Text);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<std::uint32_t>(v.Number));
                out += buf;
            }
            out += "\r\n";
        }
    }
    return out;
}
