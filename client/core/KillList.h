#pragma once
// The kill list ("KillFile" in the mailbox folder): texts whose presence in a
// message's header block makes the mail check skip or delete it.

#include <string>
#include <vector>

class KillList {
public:
    // Loads the file (any letter case of "KillFile") when it exists; entries
    // of blanks only are dropped, as they would kill every message.
    explicit KillList(const std::string& mailboxFolder);
    // True when the file still exists and one of its entries occurs in a line
    // of the header block (before the first empty line), without regard to
    // case, reaching at least into the line's value: an entry such as
    // "Subject: BUY" matches, one that only names a header matches nothing.
    bool Matches(const std::vector<std::string>& messageLines) const;

    // An entry the dialog may store: not empty and not blanks only.
    static bool Usable(const std::string& entry);

    const std::string& Path() const { return path_; }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::string path_;
    std::vector<std::string> entries_;
};
