#pragma once
// An account's list of fetched message identifiers ("uidl.lst", "uidl1.lst"..):
// one identifier a line, CR LF after each, in the order of the server's listing.
// The files are private (0600), like every file of the program folder.

#include <string>
#include <vector>

namespace IdentifierListFile {

// The identifiers in path; a missing or unreadable file is an empty list. A
// name that holds no regular file (a FIFO, a device, a folder) is refused:
// raises ENotRegularFile.
std::vector<std::string> Load(const std::string& path);
// Replaces path atomically with ids. CR, LF and NUL are taken out of each
// identifier so that one cannot split into two lines; raises on failure.
void Save(const std::string& path, const std::vector<std::string>& ids);
// Adds ids to the end of the list in path and flushes it to disk before it
// returns; a last line without its line end (a crash mid-write) is ended first.
void Append(const std::string& path, const std::vector<std::string>& ids);

} // namespace IdentifierListFile
