#include "client/SendQueueWindow.h"

#include "client/ClientContext.h"
#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"

std::shared_ptr<SendQueueWindow> SendQueueWindow::Start(TMailMainForm& window, ClientContext& context)
{
    auto queue = std::make_shared<SendQueueWindow>(window, context);
    queue->KeepUntilEnded();
    queue->run_.Start();
    queue->views_.Show();
    return queue;
}

SendQueueWindow::SendQueueWindow(TMailMainForm& window, ClientContext& context)
    : window_(window), context_(context), run_(*this, *context.Mailbox, *context.Attachments, Settings),
      views_(
          &window, [this] { return Held(); }, [this] { run_.Stop(); })
{
    run_.OnFinished = [this](const RunOutcome&) { Release(); };
}

void SendQueueWindow::Dial(std::function<void()> then)
{
    if (!DialUpInUse(context_))
        return then();
    window_.SetStatusText(TMailMainForm::tr("Connecting..."));
    DialBeforeTransfer(context_, [this, then = std::move(then)] {
        window_.SetStatusText(TMailMainForm::tr("Connected"));
        then();
    });
}

void SendQueueWindow::ShowBox(const SendingBox& box) { ShowSendingBox(box); }

void SendQueueWindow::CheckMail(std::function<void()> then)
{
    if (!context_.CheckMail)
        return then();
    context_.CheckMail(std::move(then));
}

void SendQueueWindow::HangUp() { HangUpAfterTransfer(context_); }

bool SendQueueWindow::Ending() const { return ProgramEnd::Requested(); }
