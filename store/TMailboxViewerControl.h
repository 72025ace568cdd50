#pragma once
// What the mailbox store knows of a message list: the operations it calls
// on registered lists. Free of widgets, so the store needs none; the list
// control derives from it beside its widget base.

#include "store/TMailboxChangeKind.h"

#include <cstdint>
#include <vector>

class TMailboxViewerControl {
public:
    virtual ~TMailboxViewerControl() = default;

    // Called by the store after a change to the mailbox the list registered on.
    virtual void MailboxChanged(TMailboxChangeKind Kind, std::int32_t Index) {}

    // Called once after a removal of many messages: Numbers (ascending,
    // distinct) are as they were before it; every later message moved down
    // by the count of those below it. A list that takes them one by one is
    // told mcMessageDeleted for each, the highest first, so that each number
    // still names its message when it is told.
    virtual void MessagesRemoved(const std::vector<std::int32_t>& Numbers)
    {
        for (auto n = Numbers.rbegin(); n != Numbers.rend(); ++n)
            MailboxChanged(mcMessageDeleted, *n);
    }
};
