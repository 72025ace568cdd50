#include "platform/AppError.h"
#include "platform/RegistryTree.h"

#include <gtest/gtest.h>

namespace {

RegistryValue Str(const std::string& name, const std::string& text)
{
    RegistryValue v;
    v.Name = name;
    v.Text = text;
    return v;
}

RegistryValue Num(const std::string& name, std::int32_t n)
{
    RegistryValue v;
    v.Name = name;
    v.Kind = RegistryKind::DWord;
    v.Number = n;
    return v;
}

} // namespace

TEST(RegistryTree, EveryByteRoundTripsInNamesAndStrings)
{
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
    EXPECT_EQ(back.Serialize(), text);
}

TEST(RegistryTree, WrittenFormIsReadableRegedit4)
{
    RegistryTree tree;
    tree.CreateKey("HKEY_CURRENT_USER\\A").SetValue(Str("Name", "x\ty"));
    tree.CreateKey("HKEY_CURRENT_USER\\A").SetValue(Num("Port", 30));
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
    EXPECT_EQ(tree.FindKey("r\\MAILBOXES"), &key);
}

TEST(RegistryTree, EraseRemovesTheSubtreeOnly)
{
    RegistryTree tree;
    tree.CreateKey("R\\A\\B");
    tree.CreateKey("R\\AB");
    EXPECT_TRUE(tree.EraseKey("r\\a"));
    EXPECT_EQ(tree.FindKey("R\\A"), nullptr);
    EXPECT_EQ(tree.FindKey("R\\A\\B"), nullptr);
    EXPECT_NE(tree.FindKey("R\\AB"), nullptr);
    EXPECT_FALSE(tree.EraseKey("R\\A"));
}

TEST(RegistryTree, FolderComponentsKeepBracketsAndLetterCaseThroughTheFile)
{
    RegistryTree tree;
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
    for (const char* bad : {"A\nB", "A]\r\n[B", "A\\\\B", "\\A", "A\\"})
        EXPECT_THROW(tree.CreateKey(bad), ERegistryError) << bad;
}
