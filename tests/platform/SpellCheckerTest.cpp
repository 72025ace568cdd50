// The spell checker and thesaurus against the system's en_US dictionaries.
#include "platform/SpellChecker.h"
#include "support/ScratchEnvironment.h"

#include <algorithm>

namespace {
using SpellCheckerTest = ScratchEnvironment;

// Exact, case-sensitive membership test by a linear search over the list.
bool Holds(const std::vector<std::string>& list, const std::string& s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}
} // namespace

TEST_F(SpellCheckerTest, MisspeltWordsAreMarkedAndGetSuggestions)
{
    // The user dictionary lives in the scratch folder, so the test starts with no added words; the
    // assertion stops the test and prints Status when the system en_US dictionary is not
    // installed.
    SpellChecker s("en_US", Dir() + "user.udt");
    ASSERT_TRUE(s.Available()) << s.Status();
    EXPECT_TRUE(s.Check("receive"));
    EXPECT_FALSE(s.Check("recieve"));
    const auto suggestions = s.Suggest("recieve");
    EXPECT_TRUE(Holds(suggestions, "receive"));
    // The second argument caps how many suggestions come back.
    EXPECT_LE(s.Suggest("recieve", 2).size(), 2u);

    // Only the two plain misspellings may be marked. The e-mail address, the web address
    // (including the misspelling inside it), the ordinal and the contraction are all passed over.
    const std::string text = "We recieve mail at ann@x.org and www.exmaple.org, 2nd tset; don't.";
    const auto marks = s.Misspelt(text);
    ASSERT_EQ(marks.size(), 2u);
    // Start and Length are byte offsets into the checked text, and the marks come in order of
    // position.
    EXPECT_EQ(text.substr(marks[0].Start, marks[0].Length), "recieve");
    EXPECT_EQ(text.substr(marks[1].Start, marks[1].Length), "tset");
}

TEST_F(SpellCheckerTest, AnAddedWordIsAcceptedAndKept)
{
    const std::string user = Dir() + "user.udt";
    {
        SpellChecker s("en_US", user);
        ASSERT_FALSE(s.Check("zelvikmail"));
        s.AddWord("zelvikmail");
        EXPECT_TRUE(s.Check("zelvikmail"));
    }
    // The first checker is gone by here, so the word can only come from what AddWord left in the
    // user dictionary file.
    SpellChecker again("en_US", user);
    EXPECT_TRUE(again.Check("zelvikmail")) << "read back from the user dictionary";
}

TEST_F(SpellCheckerTest, AMissingDictionaryTurnsCheckingOffQuietly)
{
    // Only the scratch folder is listed as the place to look, so no xx_XX dictionary is found.
    SpellChecker s("xx_XX", Dir() + "user.udt", {Dir()});
    EXPECT_FALSE(s.Available());
    EXPECT_FALSE(s.Status().empty());
    // Without a dictionary every word passes, and nothing is suggested or marked.
    EXPECT_TRUE(s.Check("anythng"));
    EXPECT_TRUE(s.Suggest("anythng").empty());
    EXPECT_TRUE(s.Misspelt("anythng").empty());
    s.AddWord("word"); // no crash without a dictionary
    Thesaurus t("xx_XX", {Dir()});
    EXPECT_FALSE(t.Available());
    EXPECT_TRUE(t.Lookup("happy").empty());
}

TEST_F(SpellCheckerTest, TheThesaurusGivesSynonymsOfACommonWord)
{
    Thesaurus t("en_US");
    ASSERT_TRUE(t.Available()) << t.Status();
    std::vector<std::string> all;
    // Lookup gives a list of meanings, each with its own synonyms, and all of them are pooled
    // before the check.
    for (const auto& m : t.Lookup("happy"))
        all.insert(all.end(), m.Synonyms.begin(), m.Synonyms.end());
    EXPECT_TRUE(Holds(all, "glad")) << all.size();
    EXPECT_TRUE(t.Lookup("qzxwv").empty());
}
