/*
 * Table-driven checks of the settings helpers: splitting a From-style line into an address and a
 * display name, writing and reading the pipe-separated font text, case-insensitive searches over
 * header and body lines, emptying a folder, and formatting and parsing the stored window-position
 * value. Most tests loop over named cases and stream the name into each expectation, so a failure
 * reports its row. Only the folder test uses the scratch fixture; the rest work on plain values.
 */
#include "platform/AppError.h"
#include "store/SettingsUtilities.h"
#include "support/ScratchEnvironment.h"

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace {
// Used only by the DeleteAllFiles test, which needs Dir(), WriteFile and Exists from
// ScratchEnvironment.
class SettingsUtilitiesTest : public ScratchEnvironment {};
} // namespace

TEST(SplitAddress, Forms)
{
    struct Case {
        const char* name;
        std::string input, address, display;
    };
    // A quoted name keeps its commas, brackets and escaped quotes. An angle address wins over a
    // parenthesised comment. A missing closing angle leaves the address empty but keeps the name.
    // Of several authors only the first is taken. Unquoted brackets before the address are read as
    // the address itself.
    const Case cases[] = {
        {"name-angle", "Ann Lee <ann@x.org>", "ann@x.org", "Ann Lee"},
        {"quoted-name-angle", "\"Lee, Ann\" <ann@x.org>", "ann@x.org", "Lee, Ann"},
        {"angle-only", "<ann@x.org>", "ann@x.org", ""},
        {"no-closing-angle", "Ann Lee <ann@x.org", "", "Ann Lee"},
        {"paren-name", "ann@x.org (Ann Lee)", "ann@x.org", "Ann Lee"},
        {"quoted-paren-name", "ann@x.org (\"Ann\")", "ann@x.org", "Ann"},
        {"angle-wins-over-paren", "Ann (Work) <ann@x.org>", "ann@x.org", "Ann (Work)"},
        {"brackets-in-quoted-name", "\"Jane <boss@corp.test>\" <jane@example.test>", "jane@example.test",
         "Jane <boss@corp.test>"},
        {"escaped-quote-in-quoted-name", "\"Jane \\\"<x@y>\" <jane@example.test>", "jane@example.test",
         "Jane \\\"<x@y>"},
        {"bare", "ann@x.org", "ann@x.org", ""},
        {"empty", "", "", ""},
        // A From of two authors (RFC 5322 3.6.2) is answered to the first.
        {"two-named-authors", "James <james@example.test>, Andre <andre@example.test>", "james@example.test", "James"},
        {"bare-author-then-named", "james@example.test, Andre <andre@example.test>", "james@example.test", ""},
        {"quoted-comma-then-second", "\"Lee, Ann\" <ann@x.org>, bob@y.org", "ann@x.org", "Lee, Ann"},
        {"comma-in-comment", "ann@x.org (Lee, Ann)", "ann@x.org", "Lee, Ann"},
        {"two-bare-with-blank", "tim@example.test concierge@example.test", "tim@example.test", ""},
        {"unquoted-brackets-before-the-address", "Jane <boss@corp.test> <jane@example.test>", "boss@corp.test", "Jane"},
    };
    for (const auto& c : cases) {
        // Both outputs start as "old", so each expected empty string proves SplitAddress
        // overwrites an output rather than leaving it as it was.
        std::string address = "old", display = "old";
        SplitAddress(c.input, address, display);
        EXPECT_EQ(address, c.address) << c.name;
        EXPECT_EQ(display, c.display) << c.name;
    }
}

// Unlike SplitAddress, the whole line is one address. The last angle brackets are taken, so
// brackets and commas in an unquoted name stay in the display name. Compare the last row of the
// SplitAddress table.
TEST(SplitOneAddress, TakesTheLastBracketsOfAStoredLine)
{
    struct Case {
        const char* name;
        std::string input, address, display;
    };
    const Case cases[] = {
        {"brackets-in-plain-name", "Jane <boss@corp.test> <jane@example.test>", "jane@example.test",
         "Jane <boss@corp.test>"},
        {"comma-in-plain-name", "Lee, Ann <ann@x.org>", "ann@x.org", "Lee, Ann"},
        {"no-brackets", "ann@x.org (Ann)", "ann@x.org", "Ann"},
    };
    for (const auto& c : cases) {
        std::string address, display;
        SplitOneAddress(c.input, address, display);
        EXPECT_EQ(address, c.address) << c.name;
        EXPECT_EQ(display, c.display) << c.name;
    }
}

TEST(FontText, WritesTheStoredForm)
{
    FontSpec f;
    f.Name = "Serif";
    f.SetPixelsPerInch(96);
    f.SetSize(10);
    f.Bold = true;
    std::string s;
    FontToString(f, s);
    // Fields in order: colour, height, name, pitch, pixels per inch, size, then style letters with
    // bold first. The height -13 is size 10 at 96 pixels per inch: 10 * 96 / 72 = 13.33, stored
    // negated.
    EXPECT_EQ(s, "0|-13|Serif|0|96|10|ynnn");
}

TEST(FontText, RoundTripsOntoAnotherFont)
{
    FontSpec f;
    // A large negative colour must survive the text round trip unchanged.
    f.Color = -2147483640; // a system colour
    f.Name = "DejaVu Sans Mono";
    f.Pitch = 2;
    f.SetPixelsPerInch(120);
    f.SetSize(14);
    f.Italic = f.StrikeOut = true;
    std::string s;
    FontToString(f, s);
    FontSpec g;
    // Setting Bold on the target first shows that StringToFont also clears a style the text marks
    // n, rather than only setting the y ones.
    g.Bold = true;
    StringToFont(s, g);
    EXPECT_EQ(g, f);
}

TEST(FontText, ReadingEdgeCases)
{
    FontSpec f;
    const FontSpec before = f;
    // Empty text changes nothing on the font.
    StringToFont("", f);
    EXPECT_EQ(f, before);

    StringToFont("255|-16|Mono|1|72|12|yy", f); // missing style letters count as n
    EXPECT_EQ(f.Color, 255);
    EXPECT_EQ(f.Size(), 12);
    EXPECT_EQ(f.Height(), -12); // Size applied at 72 pixels per inch
    EXPECT_TRUE(f.Bold && f.Italic && !f.Underline && !f.StrikeOut);

    FontSpec g;
    // The fourth field, pitch, is not a number. Reading throws EConvertError there, and the fields
    // already read are not rolled back.
    EXPECT_THROW(StringToFont("7|-13|Serif|x|96|10|nnnn", g), EConvertError);
    EXPECT_EQ(g.Color, 7); // fields before the bad one stay applied
    EXPECT_EQ(g.Name, "Serif");
}

TEST(LineSearches, HeaderAndBody)
{
    // The header ends at the empty line. The later "To: not-a-header" lies in the body and must
    // never be taken as a header.
    const std::vector<std::string> msg = {
        "From: Ann <ann@x.org>", "Reply-To: other@x.org", "To: bob@y.org", "Subject: Lunch", "",
        "Body mentions Pizza",   "To: not-a-header"};
    // Header search ignores case and stops at the blank line, so "Pizza" in the body is not found.
    // TextContains searches every line.
    EXPECT_TRUE(HeaderContainsText(msg, "lunch"));
    EXPECT_FALSE(HeaderContainsText(msg, "pizza"));
    EXPECT_TRUE(TextContains(msg, "PIZZA"));
    EXPECT_FALSE(TextContains(msg, "pasta"));
    EXPECT_FALSE(HeaderContainsText({}, "x"));

    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string key;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {"from", msg, "From: ", true, "Ann <ann@x.org>"},
        {"to-not-reply-to", msg, "To: ", true, "bob@y.org"},
        {"any-case", {"FROM: Ann"}, "From: ", true, "Ann"},
        {"body-not-searched", {"Subject: x", "", "From: late"}, "From: ", false, ""},
        {"empty-list", {}, "From: ", false, ""},
    };
    for (const auto& c : cases) {
        // GetHeaderValue takes the key by reference and writes the value into it, or an empty
        // string when nothing is found, so each case works on a copy.
        std::string key = c.key;
        EXPECT_EQ(GetHeaderValue(c.lines, key), c.found) << c.name;
        EXPECT_EQ(key, c.value) << c.name;
    }
}

// Plain and hidden files and both symlinks are removed. The link targets and the subfolder with
// its contents stay. A missing folder throws EInOutError.
TEST_F(SettingsUtilitiesTest, DeleteAllFilesStaysInsideItsFolder)
{
    namespace fs = std::filesystem;
    const std::string dir = Dir() + "attach/";
    fs::create_directories(dir + "sub");
    fs::create_directories(Dir() + "outside");
    WriteFile(dir + "a1", "x");
    WriteFile(dir + ".hidden", "x");
    WriteFile(dir + "sub/kept", "x");
    WriteFile(Dir() + "outside/precious", "x");
    fs::create_symlink(Dir() + "outside/precious", dir + "link-to-file");
    fs::create_symlink(Dir() + "outside", dir + "link-to-folder");
    // Recorded to prove DeleteAllFiles leaves the process's working directory as it found it.
    const auto cwd = fs::current_path();

    DeleteAllFiles(dir);

    EXPECT_FALSE(Exists(dir + "a1"));
    EXPECT_FALSE(Exists(dir + ".hidden"));
    EXPECT_FALSE(Exists(dir + "link-to-file"));
    EXPECT_FALSE(Exists(dir + "link-to-folder"));
    EXPECT_TRUE(Exists(dir + "sub/kept"));
    EXPECT_TRUE(Exists(Dir() + "outside/precious"));
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_THROW(DeleteAllFiles(Dir() + "missing/"), EInOutError);
}

TEST(FormPositionValue, FormatAndParse)
{
    // A normal (0) or minimised (1) state writes state, top, left, height and width. Maximised (2)
    // writes the state alone.
    EXPECT_EQ(FormatFormPosition({0, 10, 20, 300, 400}), "0 10 20 300 400");
    EXPECT_EQ(FormatFormPosition({2, 10, 20, 300, 400}), "2");
    EXPECT_EQ(FormatFormPosition({1, -5, -6, 7, 8}), "1 -5 -6 7 8");

    // "Default" means nothing is stored: an empty result, not an error.
    EXPECT_FALSE(ParseFormPosition("Default").has_value());
    const auto max = ParseFormPosition("2");
    ASSERT_TRUE(max);
    EXPECT_EQ(max->State, 2);
    const auto min = ParseFormPosition("1 5 6 7 8");
    ASSERT_TRUE(min);
    EXPECT_EQ(min->State, 1);
    EXPECT_EQ(min->Top, 5);
    EXPECT_EQ(min->Left, 6);
    EXPECT_EQ(min->Height, 7);
    EXPECT_EQ(min->Width, 8);
    // A state other than 1 or 2 reads as normal, 0.
    EXPECT_EQ(ParseFormPosition("7 1 2 3 4")->State, 0); // unknown states are normal

    // Throws on empty text, a non-number, too few fields, and a value too large for an int.
    for (const char* bad : {"", "x 1 2 3 4", "0 1 2 3", "0 1 2 three 4", "0 1 2 3 99999999999"})
        EXPECT_THROW(ParseFormPosition(bad), EConvertError) << bad;
}
