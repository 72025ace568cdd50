#pragma once
// The spell checker of the compose window: Hunspell with a dictionary from
// the system's dictionary folders, and a user dictionary file of our own.
// Without a dictionary it is switched off and says why; it never fails.

#include <memory>
#include <string>
#include <vector>

class Hunspell;
class MyThes;

class SpellChecker {
public:
    // The folders searched for "<language>.aff" and "<language>.dic".
    static std::vector<std::string> SystemFolders();

    // userDictionary: one added word a line; created when the first word is added.
    SpellChecker(const std::string& language, const std::string& userDictionary,
                 const std::vector<std::string>& folders = SystemFolders());
    ~SpellChecker();

    // The languages with a dictionary in folders ("en_US", ...), sorted.
    static std::vector<std::string> Languages(const std::vector<std::string>& folders = SystemFolders());
    // Loads another language and user dictionary in place, from the same folders.
    void Reload(const std::string& language, const std::string& userDictionary);
    const std::string& Language() const { return language_; }

    bool Available() const { return bool(hunspell_); }
    // Why checking is off; empty while it is available.
    const std::string& Status() const { return status_; }

    // True for a known word, and always while no dictionary is loaded.
    bool Check(const std::string& word) const;
    // Up to limit suggestions, best first.
    std::vector<std::string> Suggest(const std::string& word, std::size_t limit = 50) const;
    // Accepts word from now on and keeps it in the user dictionary.
    void AddWord(const std::string& word);
    // The words of the user dictionary, in the order they were added.
    std::vector<std::string> UserWords() const;
    // Takes word out of the user dictionary (the file is rewritten whole);
    // raises EInOutError when the file cannot be written.
    void RemoveWord(const std::string& word);

    struct Range {
        int Start, Length; // bytes of the text
    };
    // The misspelt words of text. Words with digits, and web and e-mail
    // addresses, are not words to check.
    std::vector<Range> Misspelt(const std::string& text) const;

private:
    std::unique_ptr<Hunspell> hunspell_;
    std::vector<std::string> folders_;
    std::string status_, language_, userDictionary_;
};

// The thesaurus lookup: MyThes with the system's thesaurus for the language.
class Thesaurus {
public:
    static std::vector<std::string> SystemFolders();
    explicit Thesaurus(const std::string& language, const std::vector<std::string>& folders = SystemFolders());
    ~Thesaurus();

    bool Available() const { return thesaurus_ != nullptr; }
    const std::string& Status() const { return status_; }

    struct Meaning {
        std::string Definition;
        std::vector<std::string> Synonyms;
    };
    // The meanings of word; none when it is unknown or no thesaurus is loaded.
    std::vector<Meaning> Lookup(const std::string& word) const;

private:
    MyThes* thesaurus_ = nullptr;
    std::string status_;
};
