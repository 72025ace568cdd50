// The interactive spelling check against the system's en_US dictionary, and
// the spell checker's own settings file.
#include "client/core/SpellCheckPass.h"
#include "client/core/SpellingSetup.h"
#include "platform/SpellChecker.h"
#include "platform/TextFile.h"
#include "support/ScratchEnvironment.h"

#include <algorithm>

namespace {
// Each test gets a checker for the en_US dictionary whose user dictionary is the file user.udt in
// the test's scratch folder, so a word one test adds is read back from that file and from nowhere
// else.
class SpellCheckPassTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        checker = std::make_unique<SpellChecker>("en_US", Dir() + "user.udt");
        // An assertion in SetUp ends the test before its body runs when the dictionary cannot be
        // loaded, and Status() puts the reason into the failure message.
        ASSERT_TRUE(checker->Available()) << checker->Status();
    }
    // Gives an empty string once the pass has no current word, so a comparison at the end of the
    // pass needs no null check.
    static QString At(const SpellCheckPass& p) { return p.Current() ? p.Current()->Text : QString(); }

    std::unique_ptr<SpellChecker> checker;
};
} // namespace

// The three calls each move the pass on to the next flagged word: Change after rewriting the text,
// Ignore for this pass only, and Add after writing the word to user.udt.
TEST_F(SpellCheckPassTest, ChangeIgnoreAndAddWalkTheMisspeltWordsInTurn)
{
    SpellCheckPass p(*checker, "We recieve mail.\nTeh end of the zelvikword\n\nand teh rest");
    EXPECT_EQ(At(p), "recieve");
    const auto suggestions = p.Suggestions();
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "receive"), suggestions.end());
    EXPECT_LE(int(suggestions.size()), SpellCheckPass::kMaxSuggestions);
    p.Change("receive");
    EXPECT_EQ(p.Text(), "We receive mail.\nTeh end of the zelvikword\n\nand teh rest");
    EXPECT_EQ(At(p), "Teh");
    // Offsets are counted in the rewritten text: "We receive mail." plus its newline is
    // 2+1+7+1+5+1 = 17 characters.
    EXPECT_EQ(p.Current()->Start, 17);
    p.Ignore();
    EXPECT_EQ(At(p), "zelvikword");
    p.Add();
    EXPECT_EQ(At(p), "teh") << "over the empty line";
    p.Ignore();
    EXPECT_FALSE(p.Current());
    EXPECT_TRUE(checker->Check("zelvikword"));
    EXPECT_EQ(ReadTextLines(Dir() + "user.udt"), std::vector<std::string>{"zelvikword"});

    // Ignore lasted only for the first pass, but Add changed the dictionary, so a new pass flags
    // "Teh" again and not "zelvikword".
    SpellCheckPass again(*checker, p.Text());
    EXPECT_EQ(At(again), "Teh") << "an ignored word is found again by the next check, an added one is not";
    again.Ignore();
    EXPECT_EQ(At(again), "teh");
}

// start and end are character offsets, and -1 as the end means the end of the text. "twwo" spans 4
// to 7 and "thre" 9 to 12, so a caret at 6 reaches back to the start of "twwo", a caret at 8 skips
// it, and a selection ending at 11 cuts "thre" and leaves it unchecked.
TEST_F(SpellCheckPassTest, ARangeFromTheCaretOrOfASelection)
{
    const QString text = "one twwo thre four fivve";
    const struct {
        const char* name;
        int start, end;
        std::vector<QString> found;
    } cases[] = {
        {"whole", 0, -1, {"twwo", "thre", "fivve"}},
        {"caret-inside-a-word", 6, -1, {"twwo", "thre", "fivve"}},
        {"caret-after-a-word", 8, -1, {"thre", "fivve"}},
        {"selection", 4, 13, {"twwo", "thre"}},
        {"selection-ends-inside-a-word", 4, 11, {"twwo"}},
        {"empty-selection", 9, 9, {}},
        {"past-the-end", 40, -1, {}},
    };
    for (const auto& c : cases) {
        SpellCheckPass p(*checker, text, c.start, c.end);
        std::vector<QString> found;
        // Ignore steps to the next flagged word, so the loop collects every word the pass finds
        // until Current() is null.
        for (; p.Current(); p.Ignore())
            found.push_back(p.Current()->Text);
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST_F(SpellCheckPassTest, AChangeMovesTheEndOfTheRangeWithTheText)
{
    SpellCheckPass p(*checker, "a twwo thre four", 2, 11);
    // The new text is 14 characters in place of 4, so the end of the range moves from 11 to 21,
    // and "thre", now at 17 to 20, still lies inside it.
    p.Change("two and a half");
    EXPECT_EQ(At(p), "thre") << "still inside the selection after a longer word";
    p.Change("three");
    // "four" lies beyond the moved end, so the pass ends here.
    EXPECT_FALSE(p.Current());
    EXPECT_EQ(p.Text(), "a two and a half three four");
}

TEST_F(SpellCheckPassTest, PositionsAreCharactersBeyondASCII)
{
    // The input has characters of two, three and four UTF-8 bytes, and the last of them takes two
    // QString units. Start and Length must index the QString and not the bytes, or mid() would cut
    // out the wrong text.
    const QString text = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80 recieve");
    QString last;
    for (SpellCheckPass p(*checker, text); p.Current(); p.Ignore()) {
        last = p.Current()->Text;
        EXPECT_EQ(text.mid(p.Current()->Start, p.Current()->Length), last);
    }
    EXPECT_EQ(last, "recieve");
}

TEST(SpellCheckWordAt, TheWordAroundAPosition)
{
    // The text's offsets are: "say" 0-2, the quoted "hello" 5-9, the comma 11, the blank 12,
    // "don't" 13-17, length 18. A position just after a word still finds that word, while the
    // blank after the comma finds none.
    const QString text = "say 'hello', don't";
    const struct {
        const char* name;
        int pos;
        const char* word;
    } cases[] = {
        {"inside", 7, "hello"},
        {"at-its-start", 5, "hello"},
        {"at-its-end", 10, "hello"},
        {"apostrophe-inside", 15, "don't"},
        {"at-the-end-of-the-text", 18, "don't"},
        {"just-after-a-word", 3, "say"},
        {"no-word", 12, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpellCheckPass::WordAt(text, c.pos).Text, c.word) << c.name;
}

// A missing file gives the defaults. A language that is a path and a LiveSpell value that is not a
// boolean each fall back to their default.
TEST_F(SpellCheckPassTest, TheSetupFileKeepsItsValuesAndRefusesAPathAsALanguage)
{
    const std::string path = Dir() + "spell.cfg";
    SpellingSetup missing = SpellingSetup::Load(path);
    EXPECT_EQ(missing.Language, "en_US");
    EXPECT_TRUE(missing.LiveSpell);
    SpellingSetup s;
    s.Language = "de_CH";
    s.LiveSpell = false;
    s.Save(path);
    const SpellingSetup back = SpellingSetup::Load(path);
    EXPECT_EQ(back.Language, "de_CH");
    EXPECT_FALSE(back.LiveSpell);
    WriteFile(path, "Language=../../etc/passwd\r\nLiveSpell=maybe\r\n");
    const SpellingSetup bad = SpellingSetup::Load(path);
    EXPECT_EQ(bad.Language, "en_US");
    EXPECT_TRUE(bad.LiveSpell);
}

TEST_F(SpellCheckPassTest, TheUserDictionaryLosesARemovedWordAndTheLanguagesAreListed)
{
    checker->AddWord("zelvikword");
    // "receive" is added even though the main dictionary has it, to show that RemoveWord takes it
    // out of the user dictionary only.
    checker->AddWord("receive"); // in the main dictionary too
    checker->RemoveWord("receive");
    EXPECT_TRUE(checker->Check("receive")) << "still a word of the main dictionary";
    checker->RemoveWord("zelvikword");
    EXPECT_FALSE(checker->Check("zelvikword"));
    EXPECT_TRUE(checker->UserWords().empty());
    const auto languages = SpellChecker::Languages();
    EXPECT_NE(std::find(languages.begin(), languages.end(), "en_US"), languages.end());
    // Once Reload is given an unknown language the checker is unavailable, and Check accepts any
    // word, so nothing would be flagged.
    checker->Reload("xx_XX", Dir() + "user.udt");
    EXPECT_FALSE(checker->Available());
    EXPECT_TRUE(checker->Check("anythng"));
}
