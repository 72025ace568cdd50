/*
 * Reads the signature lines from the program folder when the signature is on, turning the setting
 * off when the file is missing, unreadable or empty.
 */
#include "client/core/Signature.h"

#include "platform/FileDescriptor.h"
#include "platform/TextFile.h"
#include "store/Settings.h"

#include <exception>

std::vector<std::string> LoadSignature(const std::string& programFolder, TSettingsVariables& s)
{
    if (!s.Options.UseSignature)
        return {};
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(FindFileNoCase(programFolder, "signatur.def"));
    } catch (const ENotRegularFile&) {
        // Rethrown with the setting left as it is, unlike every other read failure.
        throw;
    } catch (const std::exception&) {
        lines.clear();
    }
    if (lines.empty()) {
        s.Options.UseSignature = false;
        return {};
    }
    lines.insert(lines.begin(), " ");
    return lines;
}
