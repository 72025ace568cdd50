#pragma once
// The main window's side of a mail check run: it starts the run, shows each
// account's "Getting Mail" dialog modally while the run works on it, and
// answers the run's questions. The sounds, status texts and mailbox window
// after each account are the main window's.

#include "client/core/MailCheckRun.h"
#include "client/core/WorkInProgress.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TGetMailForm;
class TMailMainForm;
struct ClientContext;

class MailCheckCommand : public MailCheckHost, public std::enable_shared_from_this<MailCheckCommand> {
public:
    MailCheckCommand(TMailMainForm& window, ClientContext& context);
    ~MailCheckCommand() override;

    // Runs the check; whenDone once it and the filters after it have ended.
    // The accounts' dialogs are shown before it returns, unless the dial or
    // the filter run answers later.
    void Run(std::function<void()> whenDone);
    bool Running() const { return run_ != nullptr; }

private:
    void Dial(std::function<void()> then) override;
    void HangUp(std::function<void()> then) override;
    bool AccountMayRun() override;
    void AccountStarts(const TMailAccount& account) override;
    void ShowStatus(const char* text, const std::string& detail) override;
    void ShowSubject(const std::string& subject) override;
    void ShowProgress(int percent) override;
    void ShowMessagesLeft(int count) override;
    void AskPassword(std::function<void(std::optional<std::string>)> answer) override;
    void ShowError(const std::string& text) override;
    void ShowTransferError(const std::string& text, const std::string& caption) override;
    void ShowRefused(const std::string& text) override;
    void AccountEnded(const MailCheckAccountEnd& end, std::function<void()> then) override;
    void RunFilters(std::function<void()> then) override;

    // Runs first, then shows the dialogs of the accounts as they start, until
    // the run waits on another answer; the check's end, when it came, is told after.
    void Show(const std::function<void()>& first);
    void ShowAccounts();
    // After an account's dialog has closed: sounds, status text, mailbox 1, then the next account.
    void AfterAccount();
    void Finished();

    TMailMainForm& window_;
    ClientContext& context_;
    std::unique_ptr<MailCheckRun> run_;
    std::unique_ptr<TGetMailForm> form_;
    std::unique_ptr<WorkInProgress> work_;
    std::function<void()> whenDone_;
    // The account has ended: its result and the run's way on.
    std::unique_ptr<MailCheckAccountEnd> ended_;
    std::function<void()> next_;
    // Inside ShowAccounts, or in Run before it: a starting account is shown there.
    bool showing_ = false;
    bool finished_ = false;
    // whenDone has run.
    bool told_ = false;
    // An error of the window's steps after the main account; raised to Run's caller.
    std::exception_ptr mainAccountError_;
};
