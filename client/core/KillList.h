#pragma once
// The kill list ("KillFile" in the mailbox folder): texts whose presence in a
// message's header block makes the mail check skip or delete that message.

#include <string>
#include <vector>

class KillList {
public:
    // Loads the file (any letter case of "KillFile") when it exists.
    explicit KillList(const std::string& mailboxFolder);
    // True when the file still exists and one of its entries occurs in a line
    // of the header block (before the first empty line), without regard to case.
    bool Matches(const std::vector<std::string>& messageLines) const;

    const std::string& Path() const { return path_; }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::string path_;
    std::vector<std::string> entries_;
};
