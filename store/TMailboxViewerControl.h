#pragma once
// What the mailbox store knows of a message list: the one operation it calls
// on registered lists. Free of widgets, so the store needs none; the list
// control derives from it beside its widget base.

#include "store/TMailboxChangeKind.h"

#include <cstdint>

class TMailboxViewerControl {
public:
    virtual ~TMailboxViewerControl() = default;

    // Called by the store after a change to the mailbox the list registered on.
    virtual void MailboxChanged(TMailboxChangeKind Kind, std::int32_t Index) {}
};
