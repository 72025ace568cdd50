#pragma once
// Recipient list files ("*.rcp"): plain text, one list entry a line, CR LF
// after each. Any text file can be loaded.

#include <string>
#include <vector>

namespace RecipientListFile {

// The lines of path up to its first NUL, each ended by CR, LF or CR LF (a
// last line without its end counts too), empty lines included. Control
// characters are left out of each line, and a line that repeats an earlier
// one (in any letter case) is dropped. Raises EInOutError when unreadable.
std::vector<std::string> Load(const std::string& path);
// Replaces path atomically with entries; on failure the old file stays and
// the error is raised.
void Save(const std::string& path, const std::vector<std::string>& entries);

} // namespace RecipientListFile
