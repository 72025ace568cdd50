/*
 * Compares messages by From, Subject, Date, size, lines and attachment bounds; Of reads these
 * values from the selection or an index record, SelectIn finds a match by moving the selection,
 * and FindIn reads the index values without moving it.
 */
#include "client/core/StoredMessageIdentity.h"

#include "store/TNMailBox.h"

StoredMessageIdentity StoredMessageIdentity::Of(const TNMailBox& box)
{
    return {box.Msg_From,  box.Msg_Subject,     box.Msg_Date,     box.Msg_Size,
            box.Msg_Lines, box.Msg_AttachStart, box.Msg_AttachEnd};
}

bool StoredMessageIdentity::SelectIn(TNMailBox& box, std::int32_t mailbox) const
{
    box.SetCurrentMailBoxNumber(mailbox);
    for (std::int32_t n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
        box.SetMsg_Number(n);
        // When the mailbox has messages and none matches, the selection is left on the last one
        // tried.
        if (Of(box) == *this)
            return true;
    }
    return false;
}

StoredMessageIdentity StoredMessageIdentity::Of(const TMailboxIndexRecord& r)
{
    return {r.From, r.Subject, r.Date, r.Size, r.Lines, r.AttachStart, r.AttachEnd};
}

std::int32_t StoredMessageIdentity::FindIn(const TNMailBox& box, std::int32_t mailbox) const
{
    const std::int32_t count = box.MailBoxMessageCount(mailbox);
    for (std::int32_t n = 1; n <= count; ++n)
        if (Of(box.MessageValuesOf(mailbox, n)) == *this)
            return n;
    return 0;
}
