/*
 * Builds and runs one mail check. The window owns a MailCheckRun and a RunDialogs that shows the
 * run's per-account "Getting Mail" forms, and it answers the run's calls: dial and hang up, open a
 * form as each account starts, pass progress to the current form, then resume the run when an
 * account ends. Begin starts the run before showing the dialogs. The run's finish and each
 * account's continuation go through dialogs_.Then. Ended then clears the work marker, reports a
 * failure and calls whenDone once.
 */
#include "client/MailCheckWindow.h"

#include "client/ClientContext.h"
#include "client/TGetMailForm.h"
#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"

#include <QLabel>
#include <QTimer>

MailCheckWindow::MailCheckWindow(TMailMainForm& window, ClientContext& context, std::function<void()> whenDone)
    : window_(window), context_(context), whenDone_(std::move(whenDone)),
      run_(*this, TMailAccount::InUse(Settings), MailCheckChoices::From(Settings), *context.Mailbox,
           *context.Attachments, *context.AddressBook),
      dialogs_([this] { return Held(); }, [this] { run_.StopAccount(); })
{
    // The outcome is copied into the lambda, so Ended reads it even after the run's own copy is
    // gone.
    run_.OnFinished = [this](const RunOutcome& outcome) { dialogs_.Then([this, outcome] { Ended(outcome); }); };
}

MailCheckWindow::~MailCheckWindow() = default;

void MailCheckWindow::Begin()
{
    // The work marker exists before the run can start its first account, and Ended or RunFilters
    // clears it.
    work_.emplace();
    // Start comes before Show, so a form opened by an account that started at once is already
    // there when Show runs.
    run_.Start();
    dialogs_.Show();
}

void MailCheckWindow::Ended(const RunOutcome& outcome)
{
    // What Release returns is held until Ended returns, so the error message and whenDone run
    // while it is still alive.
    const std::shared_ptr<void> hold = Release();
    work_.reset();
    if (outcome.Failure())
        MessageService::ShowError(outcome.Reason);
    // whenDone_ is emptied as it is read, so a second call to Ended never calls it again.
    if (const std::function<void()> whenDone = std::exchange(whenDone_, nullptr))
        whenDone();
}

// Returns null when no mail form is current, so each caller below checks before using it.
TGetMailForm* MailCheckWindow::Form() const { return dialogs_.Current<TGetMailForm>(); }

void MailCheckWindow::Dial(std::function<void()> then)
{
    // The address book windows close only once the dial has answered, and just before the run goes
    // on.
    DialBeforeTransfer(context_, [this, then = std::move(then)] {
        // Senders the check adds to the book would not show in an open address book window.
        window_.CloseAddressBookWindows();
        then();
    });
}

void MailCheckWindow::HangUp(std::function<void()> then) { HangUpAfterTransfer(context_, std::move(then)); }

bool MailCheckWindow::AccountMayRun() { return !ClientContext::Busy(); }

bool MailCheckWindow::Ending() const { return ProgramEnd::Requested(); }

void MailCheckWindow::AccountStarts(const TMailAccount& account)
{
    window_.SystemTimer->stop();
    // The form's stop action stops only the current account, not the whole run; dialogs_ takes the
    // form.
    auto* form = new TGetMailForm(&window_, [this] { run_.StopAccount(); });
    // The main window is in the tray.
    if (!window_.MainWindowVisible)
        form->setWindowState(Qt::WindowMinimized);
    form->Status->setText(QObject::tr("Connecting to ") + BytesToScreen(account.Server));
    dialogs_.Open(form);
}

void MailCheckWindow::ShowStatus(const char* text, const std::string& detail)
{
    if (TGetMailForm* form = Form())
        form->ShowStatus(text, detail);
}

void MailCheckWindow::ShowSubject(const std::string& subject)
{
    if (TGetMailForm* form = Form())
        form->ShowSubject(subject);
}

void MailCheckWindow::ShowProgress(int percent)
{
    if (TGetMailForm* form = Form())
        form->ShowProgress(percent);
}

void MailCheckWindow::ShowMessagesLeft(int count)
{
    if (TGetMailForm* form = Form())
        form->ShowMessagesLeft(count);
}

void MailCheckWindow::AskPassword(std::function<void(std::optional<std::string>)> answer)
{
    TGetMailForm* form = Form();
    if (!form)
        return answer(std::nullopt);
    form->AskPassword(answer);
}

void MailCheckWindow::ShowError(const std::string& text) { TGetMailForm::ShowError(text); }

void MailCheckWindow::ShowTransferError(const std::string& text, const std::string& caption)
{
    TGetMailForm::ShowTransferError(text, caption);
}

void MailCheckWindow::ShowRefused(const std::string& text) { TGetMailForm::ShowRefused(text); }

void MailCheckWindow::AccountEnded(const MailCheckAccountEnd& end, std::function<void()> then)
{
    if (TGetMailForm* form = Form())
        form->AccountEnded(end.TransferOK);
    // The timer restarts and the run resumes only when dialogs_ runs this continuation, not at
    // once.
    dialogs_.Then([this, then = std::move(then)] {
        // The automatic check counts again from the end of this one.
        window_.MinutesLeft = Settings.Options.AutoCheckMinutes;
        window_.SystemTimer->start();
        then();
    });
}

void MailCheckWindow::ShowAccountEnd(const MailCheckAccountEnd& end)
{
    // Mail was stored: mailbox 1 opens with the new-mail sound and status, and the no-mail branch
    // below is skipped.
    if (end.Stored) {
        window_.OpenMailboxWindow(1);
        window_.PlayMailSound("NewMail.wav");
        window_.NewMailArrived = true;
        window_.SetStatusText(TMailMainForm::tr("You have new mail waiting."));
        return;
    }
    window_.PlayMailSound("NoMail.wav");
    // A check that failed is not a check that found nothing.
    window_.SetStatusText(end.Failure.empty() ? TMailMainForm::tr("You have no new mail waiting.")
                                              : TMailMainForm::tr("Mail check failed: ") + BytesToScreen(end.Failure));
}

void MailCheckWindow::RunFilters(std::function<void()> then)
{
    // The transfers are over; the filter run is work of its own.
    work_.reset();
    // If a filter run is already working, then is queued with it; with fewer than
    // kFirstUserMailbox mailboxes, it runs at once.
    window_.RunMailboxFilters(std::move(then));
}
