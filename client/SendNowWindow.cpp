#include "client/SendNowWindow.h"

#include "client/ClientContext.h"
#include "client/TNewMessageForm.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "client/StoredFileRefusal.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QPlainTextEdit>

std::shared_ptr<SendNowWindow> SendNowWindow::Start(TNewMessageForm& window)
{
    auto send = std::make_shared<SendNowWindow>(window);
    send->KeepUntilEnded();
    send->run_.Start();
    send->views_.Show();
    return send;
}

SendNowWindow::SendNowWindow(TNewMessageForm& window)
    : window_(&window), context_(window.context_), run_(*this, *context_.Mailbox, *context_.Attachments, Settings),
      views_(
          &window, [this] { return Held(); }, [this] { run_.Stop(); })
{
    run_.OnFinished = [this](const RunOutcome&) { Release(); };
}

void SendNowWindow::Dial(std::function<void()> then) { DialBeforeTransfer(context_, std::move(then)); }

SendNowMessage SendNowWindow::TakeMessage()
{
    SendNowMessage out{{}, SignatureOrNone(Settings)};
    window_->AddSig->setChecked(Settings.Options.UseSignature);
    out.Message = window_->Content();
    OutgoingLayout::MarkNameWithoutAddress(out.Message);
    OutgoingLayout::TakeTypedRecipients(out.Message);
    window_->SetRecipientLists(out.Message);
    return out;
}

void SendNowWindow::ShowBox(const SendingBox& box) { ShowSendingBox(box); }

void SendNowWindow::MarkSent()
{
    window_->Memo1->document()->setModified(false);
    Guarded([this] { window_->DropQueuedCopy(); });
}

void SendNowWindow::CheckMail(std::function<void()> then)
{
    // The hang-up and the close wait for the check's end.
    if (!context_.CheckMail)
        return then();
    context_.CheckMail(std::move(then));
}

void SendNowWindow::HangUp() { HangUpAfterTransfer(context_); }

bool SendNowWindow::Ending() const { return ProgramEnd::Requested(); }

void SendNowWindow::CloseWindow() { window_->CloseWindow(); }
