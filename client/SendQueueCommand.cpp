// The main window's send queue: it starts the queue's run (see
// client/core/SendQueueRun.h) and shows each message it sends in the sending
// dialog, modally, answering the run's questions.

#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "client/core/SendQueueRun.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QMetaObject>
#include <memory>
#include <utility>

class SendQueueWindow final : public SendQueueHost, public std::enable_shared_from_this<SendQueueWindow> {
public:
    explicit SendQueueWindow(TMailMainForm& window)
        : window_(window), run_(*this, *window.Mailbox, *window.AttachmentManager, Settings)
    {
    }

    SendQueueRun& Run() { return run_; }

    // The sending dialog of each message the run sends, modally, and what the
    // run does once it has closed; returns when the run waits on nothing it shows.
    void ShowViews()
    {
        if (showing_)
            return;
        const std::shared_ptr<SendQueueWindow> keep = shared_from_this();
        showing_ = true;
        for (;;) {
            if (view_ && !viewShown_) {
                viewShown_ = true;
                ModalRunner::ShowModal(view_.get());
                // Not shown, as the program is ending: the send goes as Stop ends it.
                if (!next_) {
                    run_.Stop();
                    break;
                }
            }
            if (!next_)
                break;
            view_.reset();
            std::exchange(next_, nullptr)();
        }
        showing_ = false;
    }

    void Dial(std::function<void()> then) override
    {
        TRASForm* ras = window_.RASSetupForm;
        if (!ras || !ras->UseRASChkBox->isChecked())
            return then();
        window_.SetStatusText(TMailMainForm::tr("Connecting..."));
        DialBeforeTransfer(window_.Context(), [this, then = std::move(then)] {
            window_.SetStatusText(TMailMainForm::tr("Connected"));
            then();
        });
    }

    void MessageStarting() override
    {
        view_ = std::make_unique<TSendMailForm>(&window_, [this] { run_.Stop(); });
        viewShown_ = false;
        ShowLater();
    }

    void ShowStatus(const std::string& text) override
    {
        if (view_)
            view_->ShowStatus(text);
    }

    void ShowProgress(int position) override
    {
        if (view_)
            view_->ShowProgress(position);
    }

    void ShowBox(const SendingBox& box) override { ShowSendingBox(box); }

    void MessageEnded(bool sent, std::function<void()> then) override
    {
        next_ = std::move(then);
        if (view_)
            view_->Finish(sent);
        ShowLater();
    }

    void CheckMail(std::function<void()> then) override { window_.CheckMail2Click(std::move(then)); }

    void HangUp() override { HangUpAfterTransfer(window_.Context()); }

    bool Ending() const override { return ProgramEnd::Requested(); }

private:
    // A step that came when no dialog loop of the queue was running (after
    // an asynchronous dial, say) is shown from the event loop.
    void ShowLater()
    {
        if (showing_)
            return;
        QMetaObject::invokeMethod(
            &window_, [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->ShowViews();
            },
            Qt::QueuedConnection);
    }

    TMailMainForm& window_;
    SendQueueRun run_;
    std::unique_ptr<TSendMailForm> view_;
    bool viewShown_ = false;
    std::function<void()> next_;
    bool showing_ = false;
};

void TMailMainForm::SendQueuedBtnClick()
{
    if (ProgramBusy || sendQueue_)
        return;
    sendQueue_ = std::make_shared<SendQueueWindow>(*this);
    sendQueue_->Run().OnFinished = [this](const RunOutcome&) {
        // The run is still on the stack: it goes once this event has ended.
        QMetaObject::invokeMethod(this, [gone = std::move(sendQueue_)] {}, Qt::QueuedConnection);
    };
    const std::shared_ptr<SendQueueWindow> queue = sendQueue_;
    queue->Run().Start();
    queue->ShowViews();
}
