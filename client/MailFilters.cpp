// The main window's filter commands and the filter run over "Messages Received".

#include "client/TFiltersForm.h"
#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "client/core/MailboxFilters.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/MessageService.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>

void TMailMainForm::MailboxFilters1Click() { RunFiltersDialog(this, context_); }

void TMailMainForm::KillList1Click() { RunKillListDialog(this, context_); }

void TMailMainForm::FilterBtnClick()
{
    if (ProgramBusy)
        return;
    if (Mailbox->MailBoxes().size() < kFirstUserMailbox)
        MessageService::ShowMessage("Error: No user mailboxes defined");
    else
        RunMailboxFilters();
}

void TMailMainForm::RunMailboxFilters(std::function<void()> whenDone)
{
    struct Finally {
        std::function<void()> f;
        ~Finally()
        {
            if (f)
                f();
        }
    } finally{std::move(whenDone)};
    if (Mailbox->MailBoxes().size() < kFirstUserMailbox)
        return;
    QApplication::processEvents();
    const bool saveOpen = Settings.AdvOptions.SaveOpenWindows;
    // Also after an error: the busy flag, the menus and the remembered setting.
    struct End {
        TMailMainForm& w;
        bool saveOpen;
        ~End()
        {
            Settings.AdvOptions.SaveOpenWindows = saveOpen;
            ProgramBusy = false;
            w.EnableRunMenus(true);
            QApplication::processEvents();
        }
    } end{*this, saveOpen};
    WorkInProgress work;
    EnableRunMenus(false);
    ProgramBusy = true;
    QApplication::processEvents();

    Settings.AdvOptions.SaveOpenWindows = true;
    // Compose and view windows stay open and usable during the run.
    SaveChildWindows(false);
    QApplication::processEvents();
    gauge_->hide();
    QApplication::processEvents();
    // No other message list may select its own mailbox under the pass.
    const auto children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->Kind() == TChildKind::ComposeWindow || (*it)->Kind() == TChildKind::ViewWindow)
            continue;
        (*it)->CloseWindow();
    }
    QApplication::processEvents();
    repaint();
    OpenMailboxWindow(1);
    QApplication::processEvents();
    if (auto* box = dynamic_cast<TMailboxForm*>(ActiveChild()); box && box->MailboxNumber() == 1)
        box->FilterMailboxMessages();
    QApplication::processEvents();
    RestoreChildWindows();
    QApplication::processEvents();
}
