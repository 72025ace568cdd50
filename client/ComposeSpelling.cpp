/*
 * Keeps one spell checker and one thesaurus for the process, each built lazily from the language
 * in the program folder's setup file. Each getter compares the folder recorded at load with the
 * current program folder and reloads when they differ. ApplySetup saves the setup, clears the
 * recorded folder of each object whose language changed, and calls Checker at once, while the
 * thesaurus waits for its next request.
 */
#include "client/ComposeSpelling.h"

#include "client/StoredFileRefusal.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgramFolder.h"
#include "platform/SpellChecker.h"

#include <memory>

namespace {
std::string SetupPath() { return ProgramFolder() + "zvkspell.cfg"; }

// What the shared objects were loaded for.
struct Loaded {
    std::string Folder, Language;
};
Loaded checkerFor, thesaurusFor;
} // namespace

std::string ComposeSpelling::UserDictionaryPath() { return ProgramFolder() + "zvkspell.udt"; }

SpellingSetup ComposeSpelling::Setup()
{
    try {
        return SpellingSetup::Load(SetupPath());
    } catch (const ENotRegularFile& e) {
        // A setup path that is not a regular file gives a default setup; other load errors
        // propagate to the caller.
        TellNotRegularOnce(e);
        return {};
    }
}

SpellChecker& ComposeSpelling::Checker()
{
    static std::unique_ptr<SpellChecker> checker;
    const std::string folder = ProgramFolder();
    if (!checker || checkerFor.Folder != folder) {
        const std::string language = Setup().Language;
        // Reload keeps the same object, so references to the checker that were already handed out
        // stay valid.
        if (!checker)
            checker = std::make_unique<SpellChecker>(language, UserDictionaryPath());
        else
            checker->Reload(language, UserDictionaryPath());
        checkerFor = {folder, language};
    }
    return *checker;
}

Thesaurus& ComposeSpelling::SharedThesaurus()
{
    static std::unique_ptr<Thesaurus> thesaurus;
    const std::string folder = ProgramFolder();
    if (!thesaurus || thesaurusFor.Folder != folder) {
        const std::string language = Setup().Language;
        thesaurus = std::make_unique<Thesaurus>(language);
        thesaurusFor = {folder, language};
    }
    return *thesaurus;
}

void ComposeSpelling::ApplySetup(const SpellingSetup& setup)
{
    setup.Save(SetupPath());
    if (setup.Language != checkerFor.Language)
        checkerFor.Folder.clear();
    if (setup.Language != thesaurusFor.Language)
        thesaurusFor.Folder.clear();
    Checker(); // reloaded now: open windows mark with it
}
