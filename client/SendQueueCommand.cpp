// The main window's send queue: every message of the pending mailbox in
// turn through the sending dialog, each sent one moved to the sent mailbox;
// the first that fails stops the queue and stays first.

#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "client/core/OutgoingLayout.h"
#include "client/core/SendQueue.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "transport/MailDate.h"

#include <QApplication>
#include <QCheckBox>

namespace {
const char* const kQueueFailed = "Error sending pending mail";
} // namespace

void TMailMainForm::SendQueuedBtnClick()
{
    if (ProgramBusy)
        return;
    WorkInProgress work;
    if (RASSetupForm && RASSetupForm->UseRASChkBox->isChecked()) {
        SetStatusText(tr("Connecting..."));
        DialBeforeTransfer(context_);
        SetStatusText(tr("Connected"));
    }
    SendQueue queue(*Mailbox, *AttachmentManager, Settings);
    queue.OnAttachmentFailed = [](std::int32_t) { MessageService::ShowMessage("Error adding attachment"); };
    if (!queue.HasMessages())
        MessageService::MessageDlg("There are no pending messages to send", MsgDlgType::Information, mbOK);
    while (queue.HasMessages()) {
        TSendMailForm dialog(this);
        if (queue.PrepareFirst(*dialog.SendMail1, FormatMailDateText(QDateTime::currentDateTime())) !=
            SendQueue::Prepared::Ready) {
            MessageService::ShowMessage(kQueueFailed);
            return;
        }
        dialog.OnAccepted = [&queue] { queue.MoveSent(); };
        if (ModalRunner::ShowModal(&dialog) != mrOk) {
            if (!ProgramEnd::Requested())
                MessageService::ShowMessage(kQueueFailed);
            return;
        }
        QApplication::processEvents();
        try {
            dialog.FinishAccepted();
        } catch (const std::exception& e) {
            // It went out: say so, and stop before the next one meets the same store.
            std::string text = "The message was sent, but it could not be moved to the mailbox '" +
                               Mailbox->MailBoxTitle(OutgoingLayout::kSentMailbox) + "'.";
            if (queue.SentStillQueued())
                text += " It is still in the mailbox '" + Mailbox->MailBoxTitle(OutgoingLayout::kPendingMailbox) +
                        "': remove it from there, or it is sent again.";
            MessageService::ShowError(text + "\r\r" + e.what());
            return;
        }
        if (ProgramEnd::Requested())
            return;
    }
    QApplication::processEvents();
    if (Settings.AdvOptions.CheckWhenSending && !ProgramEnd::Requested())
        CheckMail2Click();
    HangUpAfterTransfer(context_);
}
