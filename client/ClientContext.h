#pragma once
// What every window of the client shares: the stores, the MIME table, the
// attachment store, the address book, the temporary copies, the status text
// and the settings key. The main window owns one and hands it to each window
// it makes; no window reaches the main window itself.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMdiSubWindow;
class TAddressBook;
class TAttachmentManager;
class TChildForm;
class TMimeManager;
class TNMailBox;
class TNewMessageForm;
class TRASForm;

struct ClientContext {
    TNMailBox* Mailbox = nullptr;
    TAttachmentManager* Attachments = nullptr;
    TAddressBook* AddressBook = nullptr;
    // Made at start-up and written back at shutdown; null outside that time.
    TMimeManager* MimeTable = nullptr;
    // Temporary copies made for viewers; deleted when the program ends.
    std::vector<std::string> TempFiles;
    // The dial-up window; null when no dial-up service is there.
    TRASForm* RASSetupForm = nullptr;

    // Shows text in the main window's status field; nothing without a main window.
    std::function<void(const QString&)> StatusText;
    // Puts a window into the main window's MDI area, which then owns it; empty
    // without a main window (the window is then shown on its own).
    std::function<QMdiSubWindow*(TChildForm*)> AddChild;
    // Brings the window of mailbox n to the front, making it when there is none.
    std::function<void(int)> OpenMailboxWindow;
    // Mailbox n left the list: its windows close, and the windows of the
    // later mailboxes take their numbers one lower.
    std::function<void(int)> MailboxRemoved;
    // Opens a compose window with to in its To field; the main window owns it,
    // so its close query runs whichever window asked for it.
    std::function<void(const std::string& to)> OpenCompose;
    // A new, empty compose window, shown and owned by the main window; null
    // when none can be made.
    std::function<TNewMessageForm*()> NewCompose;
    // Message counts changed: open mailbox managers draw their icons again.
    std::function<void()> MailboxCountsChanged;
    // The main window's mail check of every account in use (run after
    // sending); then runs once it has ended.
    std::function<void(std::function<void()> then)> CheckMail;

    // A filter run holds the store: commands that select in it are refused meanwhile.
    static bool Busy();
    static void SetBusy(bool busy);

    void SetStatusText(const QString& text) const
    {
        if (StatusText)
            StatusText(text);
    }
    void CountsChanged() const
    {
        if (MailboxCountsChanged)
            MailboxCountsChanged();
    }
    // The settings key the start-up built, or the running folder's before it.
    static std::string SettingsKey();
};
