#pragma once
// The program the desktop associates with a file: the default application
// of its MIME type by the XDG rules (the mimeapps.list files, then the
// desktop's mimeinfo.cache), started from its desktop entry with the file as
// one argument.

#include <string>
#include <vector>

class DesktopAssociation {
public:
    // The MIME type of a file judged by its name alone; empty when unknown.
    static std::string MimeTypeOfName(const std::string& fileName);
    // The desktop entry id of the default application for mimeType; empty when none.
    static std::string DefaultApplication(const std::string& mimeType);
    // The command of desktop entry id with file put in as one argument;
    // empty when the entry is missing or has no command. An empty file
    // leaves the file codes out.
    static std::vector<std::string> CommandFor(const std::string& desktopId, const std::string& file);
    // Splits an Exec value into arguments by the desktop entry rules,
    // putting file in place of its file codes (or after the last argument).
    static std::vector<std::string> ExpandExec(const std::string& exec, const std::string& file);
};
