/*
 * Reads and writes the spell checker's two settings as name=value lines; Load keeps the default
 * for each value that is absent or not of its form, and Save writes both.
 */
#include "client/core/SpellingSetup.h"

#include "platform/FileDescriptor.h"
#include "platform/TextFile.h"

#include <cctype>
#include <exception>

bool SpellingSetup::ValidLanguage(const std::string& language)
{
    // Empty names and names over 32 characters are refused, as is any character but letters,
    // digits, "_" and "-", so the name can hold no slash or dot.
    if (language.empty() || language.size() > 32)
        return false;
    for (char c : language)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    return true;
}

SpellingSetup SpellingSetup::Load(const std::string& path)
{
    SpellingSetup s;
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(path);
    } catch (const ENotRegularFile&) {
        throw;
    } catch (const std::exception&) {
        return s;
    }
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first "=" splits the line, so a value may itself hold "="; names are matched
        // exactly, case included.
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        // The name becomes part of a file name: nothing but a plain name is taken.
        if (name == "Language" && ValidLanguage(value))
            s.Language = value;
        else if (name == "LiveSpell" && (value == "0" || value == "1"))
            s.LiveSpell = value == "1";
    }
    return s;
}

void SpellingSetup::Save(const std::string& path) const
{
    WriteTextLines(path, {"Language=" + Language, std::string("LiveSpell=") + (LiveSpell ? "1" : "0")});
}
