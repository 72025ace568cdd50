#pragma once
// The windows' side of a mail check run: it starts the run, shows each
// account's "Getting Mail" dialog while the run works on it, and answers the
// run's questions. The sounds, status texts and mailbox window after each
// account are the main window's.

#include "client/RunDialogs.h"
#include "client/RunWindow.h"
#include "client/core/MailCheckRun.h"
#include "client/core/WorkInProgress.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TGetMailForm;
class TMailMainForm;
struct ClientContext;

class MailCheckWindow final : public MailCheckHost, public RunWindow<MailCheckWindow> {
public:
    // A check of every account in use (started by RunWindow::Start); whenDone
    // runs once it and the filter run after it have ended. The accounts'
    // dialogs are shown before Start returns, unless the dial or another
    // answer comes later.
    MailCheckWindow(TMailMainForm& window, ClientContext& context, std::function<void()> whenDone);
    ~MailCheckWindow() override;

private:
    void Begin() override;
    void Dial(std::function<void()> then) override;
    void HangUp(std::function<void()> then) override;
    bool AccountMayRun() override;
    bool Ending() const override;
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
    void ShowAccountEnd(const MailCheckAccountEnd& end) override;
    void RunFilters(std::function<void()> then) override;

    TGetMailForm* Form() const;
    void Ended(const RunOutcome& outcome);

    TMailMainForm& window_;
    ClientContext& context_;
    std::optional<WorkInProgress> work_;
    std::function<void()> whenDone_;
    MailCheckRun run_;
    // The dialogs go before the run they show.
    RunDialogs dialogs_;
};
