#pragma once
// The identifiers of messages already fetched from a server without UIDL
// (taken from their X-UIDL header lines), one a line in a list file.

#include <string>
#include <unordered_set>

class TUIDLManager {
public:
    // Loads fileName; a missing or unreadable file gives an empty list.
    explicit TUIDLManager(const std::string& fileName);
    // True when uidl is not in the list; identifiers compare exactly.
    bool IsNew(const std::string& uidl) const;

private:
    std::unordered_set<std::string> known_;
};
