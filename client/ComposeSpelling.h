#pragma once
// The spell checker and thesaurus the compose windows share, loaded on first
// use with the spelling setup of the program folder. The checker is one
// object for the whole run (live marking holds it); a change of the setup or
// of the program folder reloads it in place.

#include "client/core/SpellingSetup.h"

class SpellChecker;
class Thesaurus;

namespace ComposeSpelling {
SpellChecker& Checker();
Thesaurus& SharedThesaurus();
// The setup as the file holds it.
SpellingSetup Setup();
// Writes setup and reloads the checker and thesaurus when its language changed;
// raises EInOutError when the file cannot be written.
void ApplySetup(const SpellingSetup& setup);
// The user dictionary's file ("zvkspell.udt" in the program folder).
std::string UserDictionaryPath();
} // namespace ComposeSpelling
