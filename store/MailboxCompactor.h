#pragma once
// Rewrites a mailbox without the texts of its deleted messages.
//
// The compacted pair is built under the scratch stem in one pass over the
// untouched original, flushed, and only then renamed into place: first the
// message file, then the index. A crash before the first rename leaves the
// original whole (the scratch pair is removed next time); a crash between the
// two is finished when the mailbox is next opened (MailboxPair).

#include <string>
#include <vector>

class MailboxCompactor {
public:
    // listedStems: every mailbox of the folder, so that a scratch index left
    // by an interrupted compaction of another one reaches its mailbox first.
    static void Compact(const std::string& folder, const std::string& stem,
                        const std::vector<std::string>& listedStems);

private:
    static void ClearLeftovers(const std::string& folder, const std::vector<std::string>& listedStems);
    static void WriteCompacted(const std::string& folder, const std::string& stem);
};
