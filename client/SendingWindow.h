#pragma once
// What the window sides of the runs that send (the queue, Send now) share:
// the run, made on the context's stores; the sending dialog of each message
// it sends, shown modally through RunDialogs from the window that started it;
// its boxes, the mail check after sending, the hang-up and the program's end.
// Host is the run's host interface, TheRun the run.

#include "client/ClientContext.h"
#include "client/RunDialogs.h"
#include "client/RunWindow.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "client/core/RunOutcome.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

template <class Self, class Host, class TheRun>
class SendingWindow : public Host, public RunWindow<Self> {
protected:
    // owner: where the sending dialogs show.
    SendingWindow(QWidget* owner, ClientContext& context)
        : context_(context), run_(*this, *context.Mailbox, *context.Attachments, Settings), owner_(owner),
          dialogs_([this] { return this->Held(); }, [this] { run_.Stop(); })
    {
        run_.OnFinished = [this](const RunOutcome&) { this->Release(); };
    }

    void Begin() override
    {
        run_.Start();
        dialogs_.Show();
    }
    void MessageStarting() override
    {
        dialogs_.Open(new TSendMailForm(owner_.data(), [this] { run_.Stop(); }));
    }
    void ShowStatus(const std::string& text) override
    {
        if (TSendMailForm* view = View())
            view->ShowStatus(text);
    }
    void ShowProgress(int position) override
    {
        if (TSendMailForm* view = View())
            view->ShowProgress(position);
    }
    void ShowBox(const SendingBox& box) override { ShowSendingBox(box); }
    void MessageEnded(bool sent, std::function<void()> then) override
    {
        if (TSendMailForm* view = View())
            view->Finish(sent);
        dialogs_.Then(std::move(then));
    }
    void CheckMail(std::function<void()> then) override
    {
        // The hang-up, and for Send now the close, wait for the check's end.
        if (!context_.CheckMail)
            return then();
        context_.CheckMail(std::move(then));
    }
    void AskUnanswered(const std::string& text, std::function<void(SendingRunHost::Unanswered)> answer) override
    {
        using A = SendingRunHost::Unanswered;
        const int r = MessageService::MessageDlg(text, MsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
        answer(r == mrYes ? A::SendAgain : r == mrNo ? A::MoveToSent : A::Keep);
    }
    void HangUp() override { HangUpAfterTransfer(context_); }
    bool Ending() const override { return ProgramEnd::Requested(); }

    // The main window's: it outlives the window that started the run.
    ClientContext& context_;
    TheRun run_;

private:
    TSendMailForm* View() const { return dialogs_.template Current<TSendMailForm>(); }

    QPointer<QWidget> owner_;
    // The dialogs go before the run they show.
    RunDialogs dialogs_;
};
