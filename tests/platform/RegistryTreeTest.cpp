/*
 * Tests RegistryTree, the in-memory form of a REGEDIT4 file. Key paths are split at backslashes
 * and compared without regard to letter case, except components containing '/', which keep their
 * case. Values keep the order and spelling of their first write. Parse and Serialize round-trip
 * byte for byte, and parse errors name the file and line. A seeded random walk of edits checks
 * every lookup against PlainTree, a linear search over the same data.
 */
#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/RegistryTree.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace {

// Kind is left at its default. Serialize writes such a value as a quoted string (see
// WrittenFormIsReadableRegedit4).
RegistryValue Str(const std::string& name, const std::string& text)
{
    RegistryValue v;
    v.Name = name;
    v.Text = text;
    return v;
}

// Serialize writes Number as dword: with eight hex digits: 30 gives 0000001e, -1 gives ffffffff.
RegistryValue Num(const std::string& name, std::int32_t n)
{
    RegistryValue v;
    v.Name = name;
    v.Kind = RegistryKind::DWord;
    v.Number = n;
    return v;
}

// Binary mode keeps every \r, so the line endings of the file compare exactly.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every key and value found by a plain search from the start, as the
// reference for what the tree's lookups must give.
class PlainTree {
public:
    // Keys sit in creation order in a flat vector, each with its full path as spelled when it was
    // first made.
    struct Key {
        std::string path;
        std::vector<RegistryValue> values;
    };

    // A linear search with the tree's own path comparison, so the reference and the tree agree on
    // which spellings name one key.
    Key* Find(std::string_view path)
    {
        for (auto& k : keys)
            if (RegistryTree::SameKeyPath(k.path, path))
                return &k;
        return nullptr;
    }
    // Adds any missing prefix at each backslash in turn, so parents always come before children.
    // For R\Mail\x it adds R, then R\Mail, then R\Mail\x. ++end steps past the backslash just
    // found. When find gives npos, the whole path has been handled and is returned.
    Key& Create(const std::string& path)
    {
        for (std::size_t end = 0;; ++end) {
            end = path.find('\\', end);
            const std::string prefix = path.substr(0, end);
            if (!Find(prefix))
                keys.push_back({prefix, {}});
            if (end == std::string::npos)
                return *Find(path);
        }
    }
    // Removes the key and every key below it. A key counts as below only when the character after
    // the prefix is a backslash, so R\AB survives the erasure of R\A.
    void Erase(const std::string& path)
    {
        std::erase_if(keys, [&](const Key& k) {
            return RegistryTree::SameKeyPath(k.path, path) ||
                   (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
                    RegistryTree::SameKeyPath(k.path.substr(0, path.size()), path));
        });
    }
    // A value whose name matches without regard to case is replaced in place and keeps its first
    // spelling. A new name goes to the end.
    void Set(const std::string& path, RegistryValue v)
    {
        Key& k = Create(path);
        for (auto& old : k.values) {
            if (SameText(old.Name, v.Name)) {
                v.Name = old.Name;
                old = v;
                return;
            }
        }
        k.values.push_back(v);
    }
    // Removes the first value whose name matches without regard to case. Nothing happens when the
    // key or the value is missing.
    void Remove(const std::string& path, const std::string& name)
    {
        if (Key* k = Find(path)) {
            const auto it = std::find_if(k->values.begin(), k->values.end(),
                                         [&](auto& v) { return SameText(v.Name, name); });
            if (it != k->values.end())
                k->values.erase(it);
        }
    }

    std::vector<Key> keys;
};

// The same letters with every case-blind one flipped: names the same key or value.
std::string OtherCase(const std::string& s, bool keepFolders)
{
    std::string out;
    std::size_t start = 0;
    // Using <= also handles the last component, where find gives npos and end is clamped to the
    // size.
    while (start <= s.size()) {
        const std::size_t end = std::min(s.find('\\', start), s.size());
        std::string part = s.substr(start, end - start);
        if (!keepFolders || part.find('/') == std::string::npos)
            for (char& c : part)
                c = c == AsciiLower(c) ? AsciiUpper(c) : AsciiLower(c);
        // A backslash is put back before every component but the first.
        out += (start ? "\\" : "") + part;
        start = end + 1;
    }
    return out;
}

} // namespace

TEST(RegistryTree, LookupsAgreeWithAPlainSearchThroughEveryKindOfEdit)
{
    // Few names, in several spellings each, so that edits meet the same keys
    // and values again: deleted and made again, rewritten in another case,
    // past the size at which a key's values are looked up by name.
    const std::vector<std::vector<std::string>> parts = {
        {"R"},
        {"Mail", "MAIL", "/Home/", "/home/"},
        {"Positions", "POSITIONS", "Mailboxes", "Sub"},
        {"x", "X"},
    };
    // A fixed seed makes every run perform the same 4000 edits, so a failing step can be found
    // again.
    std::mt19937 random(34);
    const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    const auto path = [&](std::size_t depth) {
        std::string p;
        for (std::size_t level = 0; level < depth; ++level)
            p += (level ? "\\" : "") + parts[level][pick(parts[level].size())];
        return p;
    };
    RegistryTree tree;
    PlainTree plain;
    for (int step = 0; step < 4000; ++step) {
        // Out of 20: 11 sets (9 at depth three, 2 at depth one to four), 4 value removals, 2 key
        // erasures and 3 plain creations.
        const std::size_t op = pick(20);
        std::string what;
        if (op < 11) {
            const std::string key = path(op < 9 ? 3 : 1 + pick(4));
            // Forty names in two spellings each. Removals below use a third spelling, all lower
            // case, to test case-blind matching.
            const std::string name = std::string(pick(2) ? "Name" : "NAME") + std::to_string(pick(40));
            RegistryValue v = Str(name, std::to_string(step));
            tree.CreateKey(key).SetValue(v);
            plain.Set(key, v);
            what = "set " + key + " " + name;
        } else if (op < 15) {
            const std::string key = path(3);
            const std::string name = "name" + std::to_string(pick(40));
            RegistryKey* k = tree.FindKey(key);
            const bool had = k && k->FindValue(name);
            // RemoveValue must report whether the value existed.
            EXPECT_EQ(k ? k->RemoveValue(name) : false, had);
            plain.Remove(key, name);
            what = "remove " + key + " " + name;
        } else if (op < 17) {
            const std::string key = path(2 + pick(3));
            // EraseKey reports true exactly when the key existed, as the plain search finds.
            EXPECT_EQ(tree.EraseKey(key), plain.Find(key) != nullptr);
            plain.Erase(key);
            what = "erase " + key;
        } else {
            const std::string key = path(1 + pick(4));
            tree.CreateKey(key);
            plain.Create(key);
            what = "create " + key;
        }
        // After every step, both trees must hold the same keys in the same order and spelling,
        // with the same values in order.
        ASSERT_EQ(tree.Keys().size(), plain.keys.size()) << "step " << step << ": " << what;
        for (std::size_t i = 0; i < plain.keys.size(); ++i) {
            const RegistryKey& k = tree.Keys()[i];
            const PlainTree::Key& expected = plain.keys[i];
            ASSERT_EQ(k.Path(), expected.path) << "step " << step << ": " << what;
            // FindKey must return that very key object when given its other-case spelling, not
            // merely an equal key.
            ASSERT_EQ(tree.FindKey(OtherCase(expected.path, true)), &k) << "step " << step << ": " << what;
            ASSERT_EQ(k.Values().size(), expected.values.size()) << expected.path << " at step " << step;
            for (std::size_t j = 0; j < expected.values.size(); ++j) {
                ASSERT_EQ(k.Values()[j].Name, expected.values[j].Name) << expected.path << " at step " << step;
                ASSERT_EQ(k.Values()[j].Text, expected.values[j].Text) << expected.path << " at step " << step;
                // Value names are flipped entirely, since FindValue compares them without regard
                // to case.
                ASSERT_EQ(k.FindValue(OtherCase(expected.values[j].Name, false)), &k.Values()[j]);
            }
        }
    }
}

TEST(RegistryTree, AFileKeptByHandIsWrittenBackAsBefore)
{
    // Blocks of one key in several spellings, children before their parents,
    // folder components that differ only in letter case, every kind of
    // escape, three line endings; written the way it always was.
    const std::string dir = std::string(ZVK_TEST_DATA) + "/settings/";
    // The .written.reg file holds the expected output of writing the hand-kept file.
    const std::string text = ReadAll(dir + "merged-blocks-and-odd-names.reg");
    const std::string written = ReadAll(dir + "merged-blocks-and-odd-names.written.reg");
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(RegistryTree::Parse(text, "t.reg").Serialize(), written);
    // Writing the written form again must give it back unchanged.
    EXPECT_EQ(RegistryTree::Parse(written, "t.reg").Serialize(), written);
}

TEST(RegistryTree, ManySectionsRoundTripByteForByte)
{
    std::string text = "REGEDIT4\r\n\r\n[R]\r\n\r\n[R\\Mail]\r\n";
    std::vector<std::string> paths;
    // 40 folders with 50 sections each. A section holds s % 20 escaped string values and one
    // dword. All of it is built in the exact text Serialize writes, so the output must equal the
    // input byte for byte.
    for (int folder = 0; folder < 40; ++folder) {
        // Two folders in each pair differ only in letter case: two trees.
        const std::string tree = "R\\Mail\\/media/" + std::string(folder % 2 ? "Disk" : "disk") +
                                 std::to_string(folder / 2) + "/zvkmail.ini";
        text += "\r\n[" + tree + "]\r\n";
        for (int s = 0; s < 50; ++s) {
            const std::string path = tree + "\\Section [" + std::to_string(s) + "] \"" + std::to_string(folder) + "\"";
            paths.push_back(path);
            text += "\r\n[" + path + "]\r\n";
            for (int v = 0; v < s % 20; ++v)
                text += "\"va\\\\l\\\"ue" + std::to_string(v) + "\"=\"x\\x0d\\x0a" + std::to_string(s) + "\"\r\n";
            text += "\"n\"=dword:" + std::string(s % 2 ? "ffffffff" : "0000001e") + "\r\n";
        }
    }
    const RegistryTree tree = RegistryTree::Parse(text, "t.reg");
    // R and R\Mail, then each of the 40 folders as its own key plus its 50 sections: 2 + 40 * 51 =
    // 2042 keys.
    EXPECT_EQ(tree.Keys().size(), 2 + 40 * 51u);
    EXPECT_EQ(tree.Serialize(), text);
    for (const auto& p : paths) {
        // Lookups with every letter outside folder components flipped must still find each section
        // and give back its path as written.
        const RegistryKey* k = tree.FindKey(OtherCase(p, true));
        ASSERT_NE(k, nullptr) << p;
        EXPECT_EQ(k->Path(), p);
    }
}

TEST(RegistryTree, EveryByteRoundTripsInNamesAndStrings)
{
    // All 256 byte values, including NUL, CR, LF, the quote and the backslash, used as both name
    // and data.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    RegistryTree tree;
    auto& key = tree.CreateKey("HKEY_CURRENT_USER\\Software\\Test");
    key.SetValue(Str(all, all));
    key.SetValue(Str("quote\"back\\slash", "line\r\nbreak\"\\"));
    key.SetValue(Num("negative", -2));
    key.SetValue(Num("big", 0x7fffffff));

    const std::string text = tree.Serialize();
    const RegistryTree back = RegistryTree::Parse(text, "t.reg");
    const RegistryKey* k = back.FindKey("HKEY_CURRENT_USER\\Software\\Test");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->Values().size(), 4u);
    EXPECT_EQ(k->Values()[0].Name, all);
    EXPECT_EQ(k->Values()[0].Text, all);
    EXPECT_EQ(k->Values()[1].Text, "line\r\nbreak\"\\");
    EXPECT_EQ(k->Values()[2].Number, -2);
    EXPECT_EQ(k->Values()[3].Number, 0x7fffffff);
    // Writing the parsed tree again gives the same text.
    EXPECT_EQ(back.Serialize(), text);
}

TEST(RegistryTree, WrittenFormIsReadableRegedit4)
{
    RegistryTree tree;
    tree.CreateKey("HKEY_CURRENT_USER\\A").SetValue(Str("Name", "x\ty"));
    tree.CreateKey("HKEY_CURRENT_USER\\A").SetValue(Num("Port", 30));
    // Each key's block follows a blank line, and the parent is written as its own block. The tab
    // becomes \x09, and 30 becomes dword:0000001e.
    EXPECT_EQ(tree.Serialize(),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
              "\"Name\"=\"x\\x09y\"\r\n\"Port\"=dword:0000001e\r\n");
}

TEST(RegistryTree, OrderAndCaseOfFirstWriteStay)
{
    RegistryTree tree;
    auto& key = tree.CreateKey("R\\Mailboxes");
    key.SetValue(Str("m1", "one"));
    key.SetValue(Str("M0", "zero"));
    key.SetValue(Str("M1", "ONE")); // rewrite keeps place and first spelling
    ASSERT_EQ(key.Values().size(), 2u);
    EXPECT_EQ(key.Values()[0].Name, "m1");
    EXPECT_EQ(key.Values()[0].Text, "ONE");
    EXPECT_EQ(key.Values()[1].Name, "M0");
    // Key paths also match without regard to case.
    EXPECT_EQ(tree.FindKey("r\\MAILBOXES"), &key);
}

TEST(RegistryTree, EraseRemovesTheSubtreeOnly)
{
    RegistryTree tree;
    // R\AB shares its first letters with R\A but is its sibling, not its child.
    tree.CreateKey("R\\A\\B");
    tree.CreateKey("R\\AB");
    EXPECT_TRUE(tree.EraseKey("r\\a"));
    EXPECT_EQ(tree.FindKey("R\\A"), nullptr);
    EXPECT_EQ(tree.FindKey("R\\A\\B"), nullptr);
    EXPECT_NE(tree.FindKey("R\\AB"), nullptr);
    // A second erase finds nothing and returns false.
    EXPECT_FALSE(tree.EraseKey("R\\A"));
}

TEST(RegistryTree, FolderComponentsKeepBracketsAndLetterCaseThroughTheFile)
{
    RegistryTree tree;
    // The two paths differ only in the case of one letter inside a folder component, so they name
    // two keys. '[1]]' puts brackets inside a key's name.
    const std::string upper = "R\\Mail\\/home/ann/Mail [1]]/zvkmail.ini\\User";
    const std::string lower = "R\\Mail\\/home/ann/mail [1]]/zvkmail.ini\\User";
    tree.CreateKey(upper).SetValue(Str("Name", "upper"));
    tree.CreateKey(lower).SetValue(Str("Name", "lower"));
    const RegistryTree back = RegistryTree::Parse(tree.Serialize(), "t.reg");
    ASSERT_NE(back.FindKey(upper), nullptr);
    ASSERT_NE(back.FindKey(lower), nullptr);
    EXPECT_EQ(back.FindKey(upper)->FindValue("name")->Text, "upper");
    EXPECT_EQ(back.FindKey(lower)->FindValue("NAME")->Text, "lower");
    // Other components still compare without regard to case.
    EXPECT_EQ(back.FindKey("r\\MAIL\\/home/ann/mail [1]]/zvkmail.ini\\user"), back.FindKey(lower));
    EXPECT_EQ(back.FindKey(lower)->FindValue("Name")->Line, 15);
}

TEST(RegistryTree, AnyLineEndingEndsALine)
{
    // CR LF, LF and a lone CR each end a line. The last line has no ending at all, and ffffffff
    // reads back as -1.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        const std::string text = "REGEDIT4" + eol + eol + "[K]" + eol + "\"a\"=\"1\"" + eol + "\"b\"=dword:ffffffff";
        const RegistryTree t = RegistryTree::Parse(text, "t");
        const RegistryKey* k = t.FindKey("K");
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(k->Values().size(), 2u);
        EXPECT_EQ(k->Values()[1].Number, -1);
    }
}

TEST(RegistryTree, BadFilesNameFileAndLine)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Each case gives the line where parsing must stop. The cases are: a header other than
    // REGEDIT4, a value before any key, an unclosed key, an unclosed string, an escape that is cut
    // off or unknown, a hex value, a dword of nine digits, text after the value, and a missing
    // '='.
    const Case cases[] = {
        {"not-regedit", "Windows Registry Editor Version 5.00\r\n", "line 1"},
        {"value-before-key", "REGEDIT4\r\n\"a\"=\"b\"\r\n", "line 2"},
        {"unclosed-key", "REGEDIT4\r\n[K\r\n", "line 2"},
        {"unclosed-string", "REGEDIT4\r\n[K]\r\n\"a\"=\"b\r\n", "line 3"},
        {"truncated-escape", "REGEDIT4\r\n[K]\r\n\"a\"=\"b\\", "line 3"},
        {"unknown-escape", "REGEDIT4\r\n[K]\r\n\"a\"=\"\\q\"\r\n", "line 3"},
        {"hex-kind", "REGEDIT4\r\n[K]\r\n\"a\"=hex:01,02\r\n", "line 3"},
        {"long-dword", "REGEDIT4\r\n[K]\r\n\"a\"=dword:123456789\r\n", "line 3"},
        {"trailing-text", "REGEDIT4\r\n[K]\r\n\"a\"=\"b\" x\r\n", "line 3"},
        {"no-equals", "REGEDIT4\r\n[K]\r\n\"a\"\r\n", "line 3"},
    };
    for (const auto& c : cases) {
        try {
            RegistryTree::Parse(c.text, "/x/registry.reg");
            // Reaching this line means the bad text was accepted.
            ADD_FAILURE() << c.name << ": parsed";
        } catch (const ERegistryError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("/x/registry.reg"), std::string::npos) << c.name << ": " << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << c.name << ": " << what;
        }
    }
}

TEST(RegistryTree, KeyPathsCannotCarryLinesOrBrackets)
{
    RegistryTree tree;
    // Refused paths: line breaks, a ']' that would close the header, and an empty component from a
    // doubled, leading or trailing backslash.
    for (const char* bad : {"A\nB", "A]\r\n[B", "A\\\\B", "\\A", "A\\"})
        EXPECT_THROW(tree.CreateKey(bad), ERegistryError) << bad;
}
