#include "client/MailCheckCommand.h"

#include "client/ClientContext.h"
#include "client/TGetMailForm.h"
#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"

#include <QLabel>
#include <QTimer>

namespace {

// Ends a stretch in which the command shows the accounts itself; the check's
// end, when it came in that stretch, is told once it is over.
struct ShowingScope {
    bool& showing;
    std::function<void()> after;
    ~ShowingScope()
    {
        showing = false;
        after();
    }
};

} // namespace

MailCheckCommand::MailCheckCommand(TMailMainForm& window, ClientContext& context) : window_(window), context_(context)
{
}

MailCheckCommand::~MailCheckCommand()
{
    // The dialog shows the run: it goes first.
    form_.reset();
    run_.reset();
}

void MailCheckCommand::Run(std::function<void()> whenDone)
{
    whenDone_ = std::move(whenDone);
    work_ = std::make_unique<WorkInProgress>();
    run_ = std::make_unique<MailCheckRun>(*this, TMailAccount::InUse(Settings), MailCheckChoices::From(Settings),
                                          *context_.Mailbox, *context_.Attachments, *context_.AddressBook);
    run_->OnFinished = [this](const RunOutcome&) {
        finished_ = true;
        // Ended on an answer that came later: told from a step of its own, off the run's stack.
        if (!showing_)
            QMetaObject::invokeMethod(
                &window_, [self = shared_from_this()] { self->Finished(); }, Qt::QueuedConnection);
    };
    Show([this] { run_->Start(); });
    if (mainAccountError_)
        std::rethrow_exception(std::exchange(mainAccountError_, nullptr));
}

void MailCheckCommand::Show(const std::function<void()>& first)
{
    showing_ = true;
    ShowingScope scope{showing_, [this] {
                           if (finished_ || std::uncaught_exceptions() > 0)
                               Finished();
                       }};
    if (first)
        first();
    ShowAccounts();
}

void MailCheckCommand::ShowAccounts()
{
    while (form_) {
        if (!ended_)
            ModalRunner::ShowModal(form_.get());
        // Closed by its Stop button, by the end of the program, or never shown because the program is ending.
        if (ProgramEnd::Requested())
            run_->Stop();
        else if (!ended_)
            run_->StopAccount();
        if (!ended_)
            return; // the run ends the account from a step of its own
        AfterAccount();
    }
}

void MailCheckCommand::AfterAccount()
{
    form_.reset();
    const std::unique_ptr<MailCheckAccountEnd> end = std::move(ended_);
    const std::function<void()> next = std::move(next_);
    std::string sayAfterHangUp;
    {
        struct Restart {
            TMailMainForm& w;
            ~Restart()
            {
                w.MinutesLeft = Settings.Options.AutoCheckMinutes;
                w.SystemTimer->start();
            }
        } restart{window_};
        // The program is ending: what the transfer stored is recorded, nothing more is shown.
        if (!ProgramEnd::Requested()) {
            try {
                if (end->Stored) {
                    window_.OpenMailboxWindow(1);
                    window_.PlayMailSound("NewMail.wav");
                    window_.NewMailArrived = true;
                    window_.SetStatusText(TMailMainForm::tr("You have new mail waiting."));
                } else {
                    window_.PlayMailSound("NoMail.wav");
                    // A check that failed is not a check that found nothing.
                    window_.SetStatusText(end->Failure.empty()
                                              ? TMailMainForm::tr("You have no new mail waiting.")
                                              : TMailMainForm::tr("Mail check failed: ") + BytesToScreen(end->Failure));
                }
            } catch (const std::exception& e) {
                if (run_->AccountIndex() == 0) {
                    // Raised to the caller of the check, as any failed command; the check ends here.
                    mainAccountError_ = std::current_exception();
                } else {
                    // Said as for the main account once the line has settled; the check ends here.
                    sayAfterHangUp = e.what();
                }
                run_->Stop();
            }
        }
    }
    if (!sayAfterHangUp.empty()) {
        HangUpAfterTransfer(context_, [text = std::move(sayAfterHangUp), next] {
            MessageService::ShowError(text);
            next();
        });
        return;
    }
    if (ProgramEnd::Requested())
        run_->Stop(); // the program is ending: no further account
    next();
}

void MailCheckCommand::Finished()
{
    if (told_)
        return;
    told_ = true;
    work_.reset();
    const std::function<void()> whenDone = std::move(whenDone_);
    if (whenDone)
        whenDone();
}

void MailCheckCommand::Dial(std::function<void()> then)
{
    // The form that returns once the dial has ended: the check's callers (the
    // queue, Send now) hang up when it returns, so it must not return before.
    DialBeforeTransfer(context_);
    // Senders the check adds to the book would not show in an open address book window.
    window_.CloseAddressBookWindows();
    then();
}

void MailCheckCommand::HangUp(std::function<void()> then) { HangUpAfterTransfer(context_, std::move(then)); }

bool MailCheckCommand::AccountMayRun() { return !ProgramBusy && !ProgramEnd::Requested(); }

void MailCheckCommand::AccountStarts(const TMailAccount& account)
{
    window_.SystemTimer->stop();
    form_ = std::make_unique<TGetMailForm>(&window_, [this] { run_->StopAccount(); });
    form_->GetMail1 = run_->Transfer();
    // The main window is in the tray.
    if (!window_.MainWindowVisible)
        form_->setWindowState(Qt::WindowMinimized);
    form_->Status->setText(QObject::tr("Connecting to ") + BytesToScreen(account.Server));
    if (!showing_)
        QMetaObject::invokeMethod(
            &window_, [self = shared_from_this()] { self->Show({}); }, Qt::QueuedConnection);
}

void MailCheckCommand::ShowStatus(const char* text, const std::string& detail)
{
    if (form_)
        form_->ShowStatus(text, detail);
}

void MailCheckCommand::ShowSubject(const std::string& subject)
{
    if (form_)
        form_->ShowSubject(subject);
}

void MailCheckCommand::ShowProgress(int percent)
{
    if (form_)
        form_->ShowProgress(percent);
}

void MailCheckCommand::ShowMessagesLeft(int count)
{
    if (form_)
        form_->ShowMessagesLeft(count);
}

void MailCheckCommand::AskPassword(std::function<void(std::optional<std::string>)> answer)
{
    if (!form_)
        return answer(std::nullopt);
    form_->AskPassword(answer);
}

void MailCheckCommand::ShowError(const std::string& text) { TGetMailForm::ShowError(text); }

void MailCheckCommand::ShowTransferError(const std::string& text, const std::string& caption)
{
    TGetMailForm::ShowTransferError(text, caption);
}

void MailCheckCommand::ShowRefused(const std::string& text) { TGetMailForm::ShowRefused(text); }

void MailCheckCommand::AccountEnded(const MailCheckAccountEnd& end, std::function<void()> then)
{
    ended_ = std::make_unique<MailCheckAccountEnd>(end);
    next_ = std::move(then);
    if (form_)
        form_->AccountEnded(end.TransferOK);
    // Shown by nobody (ended outside the dialogs' loop): on from a step of its own.
    if (!showing_)
        QMetaObject::invokeMethod(
            &window_,
            [self = shared_from_this()] {
                if (self->ended_)
                    self->AfterAccount();
            },
            Qt::QueuedConnection);
}

void MailCheckCommand::RunFilters(std::function<void()> then)
{
    if (ProgramEnd::Requested())
        return then();
    // The transfers are over; the filter run is work of its own.
    work_.reset();
    window_.RunMailboxFilters(std::move(then));
}
