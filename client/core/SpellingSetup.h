#pragma once
// The spell checker's own settings, kept in a file of the program folder: the
// language of the dictionary and whether live checking is on.

#include <string>

struct SpellingSetup {
    std::string Language = "en_US";
    bool LiveSpell = true;

    // The file's values; a missing file, an unreadable one or a value that is
    // not of its form gives the default of that value. A name that holds no
    // regular file raises ENotRegularFile.
    static SpellingSetup Load(const std::string& path);
    // Replaces the file atomically; raises EInOutError on failure.
    void Save(const std::string& path) const;
    // A language name as dictionary files are named ("en_US", "de-CH"): letters, digits, "_" and "-".
    static bool ValidLanguage(const std::string& language);
};
