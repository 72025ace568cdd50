/*
 * Reads the list file into a set of identifiers, one a line, and answers whether an identifier is
 * absent from that set.
 */
#include "transport/TUIDLManager.h"

#include "platform/AppError.h"
#include "platform/PosixFile.h"

TUIDLManager::TUIDLManager(const std::string& fileName)
{
    std::string text;
    try {
        text = ReadWholeFile(fileName);
    } catch (const EAppError&) {
        // When reading throws EAppError the set stays empty, so IsNew answers true for every
        // identifier.
        return;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines add nothing.
        if (end > start)
            known_.insert(text.substr(start, end - start));
        start = end + 1;
        // A CR LF pair counts as one break, so "a\r\nb" gives exactly "a" and "b".
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

bool TUIDLManager::IsNew(const std::string& uidl) const { return known_.count(uidl) == 0; }
