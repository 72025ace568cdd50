// The main window's filter commands and the start of the filter run over
// "Messages Received" (FilterRunWindow shows it).

#include "client/FilterRunWindow.h"
#include "client/TFiltersForm.h"
#include "client/TMailMainForm.h"
#include "platform/gui/MessageService.h"
#include "store/TNMailBox.h"

#include <utility>

void TMailMainForm::MailboxFilters1Click() { RunFiltersDialog(this, context_); }

void TMailMainForm::KillList1Click() { RunKillListDialog(this, context_); }

void TMailMainForm::FilterBtnClick()
{
    if (ClientContext::Busy())
        return;
    if (Mailbox->MailBoxes().size() < kFirstUserMailbox)
        MessageService::ShowMessage("Error: No user mailboxes defined");
    else
        RunMailboxFilters();
}

void TMailMainForm::RunMailboxFilters(std::function<void()> whenDone)
{
    // One run at a time: a request while one works is served by it.
    if (StillRunning(filterRun_))
        return filterRun_.lock()->AlsoWhenDone(std::move(whenDone));
    if (Mailbox->MailBoxes().size() < kFirstUserMailbox) {
        if (whenDone)
            whenDone();
        return;
    }
    FilterRunWindow::Start(&filterRun_, *this, context_, std::move(whenDone));
}
