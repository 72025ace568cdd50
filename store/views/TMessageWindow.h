#pragma once
// What the message list asks of the windows it opens to show its messages.
// The four calls stand for the window messages of the original design; each
// has run when it returns. The window implementing this is made by the
// factory the list's host registers (NMailboxViewer::SetMessageFormClass).

#include <cstdint>
#include <functional>

class NMailboxViewer;
class QWidget;

class TMessageWindow {
public:
    virtual ~TMessageWindow() = default;

    // The window itself: the list watches it to learn when it is gone and
    // raises it when its message is opened again.
    virtual QWidget* MessageWidget() = 0;

    // Sent once, right after creation: the list the window asks for next and
    // previous messages and reaches the store through.
    virtual void WMSetViewer(NMailboxViewer* Viewer) = 0;
    // Load that message from the store and show it.
    virtual void WMShowMessage(std::int32_t MailboxNumber, std::int32_t MessageNumber) = 0;
    // The message left the mailbox, the mailbox was emptied or the list is going away: close.
    virtual void WMCloseViewer() = 0;
    // A lower message was removed: record the new number, show nothing new.
    virtual void WMSetMessageNumber(std::int32_t MailboxNumber, std::int32_t MessageNumber) = 0;
};

// Makes a message window owned by owner (the outermost window of the list).
using TMessageFormClass = std::function<TMessageWindow*(QWidget* Owner)>;
