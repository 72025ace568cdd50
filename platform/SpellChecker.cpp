/*
 * Wraps Hunspell and MyThes around dictionary files that are looked up by name in a list of
 * folders. When no folder holds a language's files, the object stays off and explains why in its
 * status message, rather than failing. The user dictionary is a plain file with one word a line.
 * It is replayed into Hunspell on each load and appended to by AddWord. RemoveWord rewrites the
 * file and reloads, so the words Hunspell accepts come back from the dictionary plus the file.
 */
#include "platform/SpellChecker.h"

#include "platform/FileDescriptor.h"
#include "platform/TextFile.h"

#include <hunspell.hxx>
#include <mythes.hxx>

#include <QDir>

#include <algorithm>
#include <cctype>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// True only for what stat reports as a regular file, so a folder or a missing path with a
// dictionary's name does not count.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of folders holding every one of the names; empty when none does.
std::string FolderWith(const std::vector<std::string>& folders, const std::vector<std::string>& names)
{
    // Each folder is copied so that a slash can be appended. An empty folder stays empty and so
    // tests the names against the current directory. The first folder in list order that holds all
    // the names wins.
    for (std::string f : folders) {
        if (!f.empty() && f.back() != '/')
            f += '/';
        bool all = true;
        for (const std::string& n : names)
            all = all && IsFile(f + n);
        if (all)
            return f;
    }
    return {};
}

// Every byte from 0x80 up counts as a word byte, so the bytes of a UTF-8 character never split a
// word.
bool WordByte(unsigned char c) { return std::isalnum(c) || c == '\'' || c >= 0x80; }
} // namespace

std::vector<std::string> SpellChecker::SystemFolders()
{
    return {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"};
}

SpellChecker::SpellChecker(const std::string& language, const std::string& userDictionary,
                           const std::vector<std::string>& folders)
    : folders_(folders)
{
    Reload(language, userDictionary);
}

void SpellChecker::Reload(const std::string& language, const std::string& userDictionary)
{
    // Dropping the old Hunspell and status first means a language without files leaves the checker
    // off, not still on the previous language.
    hunspell_.reset();
    status_.clear();
    language_ = language;
    userDictionary_ = userDictionary;
    const std::string folder = FolderWith(folders_, {language + ".aff", language + ".dic"});
    if (folder.empty()) {
        status_ = "Spelling is off: no " + language + " dictionary is installed";
        return;
    }
    hunspell_ = std::make_unique<Hunspell>((folder + language + ".aff").c_str(), (folder + language + ".dic").c_str());
    // Hunspell's add keeps words only in memory, so the user words are added again on every load.
    for (const std::string& w : UserWords())
        hunspell_->add(w);
}

std::vector<std::string> SpellChecker::Languages(const std::vector<std::string>& folders)
{
    std::set<std::string> out;
    for (const std::string& f : folders) {
        QDir dir(QString::fromStdString(f));
        // An "<name>.aff" counts only when a "<name>.dic" is in the same folder. The set drops a
        // language found in several folders and sorts the result.
        for (const QString& aff : dir.entryList({"*.aff"}, QDir::Files)) {
            const std::string language = aff.chopped(4).toStdString();
            if (!FolderWith({f}, {language + ".dic"}).empty())
                out.insert(language);
        }
    }
    return {out.begin(), out.end()};
}

SpellChecker::~SpellChecker() = default;

bool SpellChecker::Check(const std::string& word) const { return !hunspell_ || hunspell_->spell(word); }

std::vector<std::string> SpellChecker::Suggest(const std::string& word, std::size_t limit) const
{
    if (!hunspell_)
        return {};
    std::vector<std::string> out = hunspell_->suggest(word);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

void SpellChecker::AddWord(const std::string& word)
{
    // The file holds one word a line, so an empty word or one with a line break is refused. The
    // file is created with mode 0600 on the first append.
    if (word.empty() || word.find_first_of("\r\n") != std::string::npos)
        return;
    if (hunspell_)
        hunspell_->add(word);
    if (!userDictionary_.empty())
        FileDescriptor(userDictionary_, O_WRONLY | O_APPEND | O_CREAT, 0600).Append(word + "\n");
}

std::vector<std::string> SpellChecker::UserWords() const
{
    std::vector<std::string> out;
    // A missing user dictionary means no words, not an error; blank lines are skipped.
    if (IsFile(userDictionary_))
        for (std::string& w : ReadTextLines(userDictionary_))
            if (!w.empty())
                out.push_back(std::move(w));
    return out;
}

void SpellChecker::RemoveWord(const std::string& word)
{
    std::vector<std::string> words = UserWords();
    // Every copy of word goes. When there is none, the file is not rewritten.
    const auto kept = std::remove(words.begin(), words.end(), word);
    if (kept == words.end())
        return;
    words.erase(kept, words.end());
    WriteTextLines(userDictionary_, words);
    // Hunspell's own remove would forbid a word the main dictionary also holds.
    if (hunspell_)
        Reload(language_, userDictionary_);
}

std::vector<SpellChecker::Range> SpellChecker::Misspelt(const std::string& text) const
{
    std::vector<Range> out;
    if (!hunspell_)
        return out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A blank-separated token with "@", "://" or "www." is an address, not words.
        if (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]))) {
            const std::size_t end = text.find_first_of(" \t\r\n", i);
            const std::string token = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            if (token.find('@') != std::string::npos || token.find("://") != std::string::npos ||
                token.rfind("www.", 0) == 0) {
                i = end == std::string::npos ? text.size() : end;
                continue;
            }
        }
        // A leading apostrophe is skipped, so "'tis" is checked as "tis".
        if (!WordByte(static_cast<unsigned char>(text[i])) || text[i] == '\'') {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool digit = false;
        // Any digit in the run, as in "mp3", keeps the word from being checked.
        while (end < text.size() && WordByte(static_cast<unsigned char>(text[end]))) {
            digit = digit || std::isdigit(static_cast<unsigned char>(text[end]));
            ++end;
        }
        std::size_t last = end;
        // Trailing apostrophes are trimmed from the checked word but still passed over: "dogs''"
        // checks "dogs". Start and Length count bytes, not characters.
        while (last > i && text[last - 1] == '\'')
            --last;
        const std::string word = text.substr(i, last - i);
        if (!digit && !word.empty() && !hunspell_->spell(word))
            out.push_back({int(i), int(word.size())});
        i = end;
    }
    return out;
}

std::vector<std::string> Thesaurus::SystemFolders() { return {"/usr/share/mythes", "/usr/share/myspell/dicts"}; }

Thesaurus::Thesaurus(const std::string& language, const std::vector<std::string>& folders)
{
    const std::string name = "th_" + language + "_v2";
    const std::string folder = FolderWith(folders, {name + ".idx", name + ".dat"});
    if (folder.empty()) {
        status_ = "The thesaurus is off: no " + language + " thesaurus is installed";
        return;
    }
    // The MyThes object is owned through this raw pointer and deleted by the destructor.
    thesaurus_ = new MyThes((folder + name + ".idx").c_str(), (folder + name + ".dat").c_str());
}

Thesaurus::~Thesaurus() { delete thesaurus_; }

std::vector<Thesaurus::Meaning> Thesaurus::Lookup(const std::string& word) const
{
    std::vector<Meaning> out;
    if (!thesaurus_ || word.empty())
        return out;
    mentry* entries = nullptr;
    // MyThes fills entries with n meanings, each with a definition that may be null and count
    // synonyms. They are copied out, then freed by CleanUpAfterLookup when n is positive.
    const int n = thesaurus_->Lookup(word.c_str(), int(word.size()), &entries);
    for (int i = 0; i < n; ++i) {
        Meaning m;
        if (entries[i].defn)
            m.Definition = entries[i].defn;
        for (int k = 0; k < entries[i].count; ++k)
            m.Synonyms.emplace_back(entries[i].psyns[k]);
        out.push_back(std::move(m));
    }
    if (n > 0)
        thesaurus_->CleanUpAfterLookup(&entries, n);
    return out;
}
