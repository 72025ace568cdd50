// The main window's send queue: it starts the queue's run (see
// client/core/SendQueueRun.h), shows each message it sends in the sending
// dialog, modally, and answers the run's questions.

#include "client/SendingViews.h"
#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "client/core/SendQueueRun.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"

#include <QMetaObject>
#include <memory>
#include <utility>

// Hosts the queue's run for the main window. It is shared-owned so that the dialogs can keep it
// alive through the keep callback while they show.
class SendQueueWindow final : public SendQueueHost, public std::enable_shared_from_this<SendQueueWindow> {
public:
    // run_ is declared before views_, so the stop callback given to views_ refers to a run that is
    // already built. The keep callback calls shared_from_this, so it may only run once a
    // shared_ptr owns this object.
    explicit SendQueueWindow(TMailMainForm& window)
        : window_(window), run_(*this, *window.Mailbox, *window.AttachmentManager, Settings),
          views_(
              &window, [this] { return std::shared_ptr<void>(shared_from_this()); }, [this] { run_.Stop(); })
    {
    }

    SendQueueRun& Run() { return run_; }
    SendingViews& Views() { return views_; }

    void Dial(std::function<void()> then) override
    {
        // When no dial-up connection is in use, the run goes on at once and the status field is
        // not touched.
        if (!DialUpInUse(window_.Context()))
            return then();
        window_.SetStatusText(TMailMainForm::tr("Connecting..."));
        DialBeforeTransfer(window_.Context(), [this, then = std::move(then)] {
            window_.SetStatusText(TMailMainForm::tr("Connected"));
            then();
        });
    }
    void MessageStarting() override { views_.Starting(); }
    void ShowStatus(const std::string& text) override { views_.ShowStatus(text); }
    void ShowProgress(int position) override { views_.ShowProgress(position); }
    void ShowBox(const SendingBox& box) override { ShowSendingBox(box); }
    void MessageEnded(bool sent, std::function<void()> then) override { views_.Ended(sent, std::move(then)); }
    void CheckMail(std::function<void()> then) override { window_.CheckMail2Click(std::move(then)); }
    void HangUp() override { HangUpAfterTransfer(window_.Context()); }
    bool Ending() const override { return ProgramEnd::Requested(); }

private:
    TMailMainForm& window_;
    SendQueueRun run_;
    SendingViews views_;
};

void TMailMainForm::SendQueuedBtnClick()
{
    // Only one queue runs at a time: a click is ignored while the program is busy or while a queue
    // is still held.
    if (ProgramBusy || sendQueue_)
        return;
    sendQueue_ = std::make_shared<SendQueueWindow>(*this);
    // Moving sendQueue_ into a posted call empties the member at once, so a later click can start
    // a new queue. The host itself is freed only after that queued call has run.
    sendQueue_->Run().OnFinished = [this](const RunOutcome&) {
        // The run is still on the stack: it goes once this event has ended.
        QMetaObject::invokeMethod(
            this, [gone = std::move(sendQueue_)] {}, Qt::QueuedConnection);
    };
    // This local copy keeps the host alive through Start and Show, even if OnFinished empties
    // sendQueue_ while they run.
    const std::shared_ptr<SendQueueWindow> queue = sendQueue_;
    queue->Run().Start();
    queue->Views().Show();
}
