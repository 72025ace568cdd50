#pragma once
// The mail check over every account in use: the dial before it, one POP3
// transfer per account into mailbox 1 (through IncomingMailSink), the hang-up
// after it and the filter run when new mail came. It advances only on its
// component's events, its own zero-time steps and its host's answers; it
// pumps no events and ends once, in OnFinished. An account whose new mail
// cannot be shown ends the check: the line is hung up and the check fails
// with that error.

#include "client/core/MailAccount.h"
#include "client/core/RunOutcome.h"
#include "transport/GetMail.h"
#include "transport/TransportLimits.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IncomingMailSink;
class TAddressBook;
class TAttachmentManager;
class TNMailBox;
struct TSettingsVariables;

// The options a check needs, taken from the settings when it starts.
struct MailCheckChoices {
    // Each account's identifier list is removed first: every message comes again.
    bool OverrideUIDL = false;
    bool UseKillFile = false;
    bool AutoAddAddress = false;
    // The filters run over mailbox 1 after a check that stored mail.
    bool UseFilters = false;
    int CommitGroupSize = TransportLimits::kCommitGroupMessages;
    std::chrono::milliseconds CommitGroupTime = TransportLimits::kCommitGroupTime;

    static MailCheckChoices From(const TSettingsVariables& settings);
};

// How one account's transfer ended.
struct MailCheckAccountEnd {
    // At least one message was stored in mailbox 1.
    bool Stored = false;
    // The caption of the error box the transfer ended with; empty when none.
    std::string Failure;
    // The dialogue reached its orderly end (not stopped, no error).
    bool TransferOK = false;
};

// What the check asks of the window that shows it. A call taking `then`
// may answer at once or later; the check waits for it.
class MailCheckHost {
public:
    virtual ~MailCheckHost() = default;

    // Before the first account: the dial-up line, when one is to be dialled.
    virtual void Dial(std::function<void()> then) = 0;
    // After the last account; then once the line has settled (at once when
    // there was none to hang up).
    virtual void HangUp(std::function<void()> then) = 0;
    // False while another run holds the store: the account is passed over.
    virtual bool AccountMayRun() = 0;
    // The program is ending: what an account stored is recorded, and nothing
    // more is shown or fetched; no hang-up and no filters follow.
    virtual bool Ending() const = 0;
    // An account's transfer begins (its "Getting Mail" dialog opens); the
    // run's Transfer() is its component from now until the account ends.
    virtual void AccountStarts(const TMailAccount& account) = 0;
    // A status line: text (to be translated) followed by detail (bytes as received).
    virtual void ShowStatus(const char* text, const std::string& detail) = 0;
    virtual void ShowSubject(const std::string& subject) = 0;
    virtual void ShowProgress(int percent) = 0;
    // Messages still to come; none shown at 0 or below.
    virtual void ShowMessagesLeft(int count) = 0;
    // The account has no stored password: asked for this transfer only.
    // No answer (nullopt) stops the account.
    virtual void AskPassword(std::function<void(std::optional<std::string>)> answer) = 0;
    // A step failed with this text (the error box of any failed command).
    virtual void ShowError(const std::string& text) = 0;
    // The box the transfer ended with.
    virtual void ShowTransferError(const std::string& text, const std::string& caption) = 0;
    // The messages left on the server in this transfer, told once.
    virtual void ShowRefused(const std::string& text) = 0;
    // The account is over and what it stored is recorded: its dialog closes,
    // and then() runs once it has gone.
    virtual void AccountEnded(const MailCheckAccountEnd& end, std::function<void()> then) = 0;
    // After that: the account's result for the user (the new mail's mailbox,
    // sounds, the status). An error it raises ends the check.
    virtual void ShowAccountEnd(const MailCheckAccountEnd& end) = 0;
    // After the hang-up, when new mail came and the filters are on.
    virtual void RunFilters(std::function<void()> then) = 0;
};

class MailCheckRun {
public:
    MailCheckRun(MailCheckHost& host, std::vector<TMailAccount> accounts, const MailCheckChoices& choices,
                 TNMailBox& mailbox, TAttachmentManager& attachments, TAddressBook& addressBook);
    // Never from inside OnFinished or a host call: the run may be on the stack there.
    ~MailCheckRun();

    // Why a stopped check ended short.
    static constexpr const char* kStopped = "The mail check was stopped";

    void Start();
    // As a termination signal: the current account ends as its Stop button
    // ends it (what it stored is recorded), no further account, no hang-up
    // and no filters.
    void Stop();
    // The Stop button of the account's dialog: the account ends (a step later
    // once its transfer runs, so the message that has arrived is still
    // stored), what it stored recorded and its deletions left to the next
    // check; the check goes on. While the program is ending, as Stop().
    void StopAccount();

    std::function<void(const RunOutcome&)> OnFinished;

    // The current account's component; null between accounts.
    GetMail* Transfer() const { return mail_.get(); }
    // The index of the current (or last) account in the accounts given.
    std::size_t AccountIndex() const { return index_; }
    // Some account stored new mail in mailbox 1.
    bool NewMailArrived() const { return anyStored_; }

private:
    enum class State { Idle, Dialing, Account, AccountEnded, HangingUp, Filtering, Finished };

    void NextAccount();
    void StartAccount(std::size_t index);
    void BeginTransfer();
    void StartTransfer(std::string password);
    void EndAccount(bool orderly);
    void EndAccountOnStop(bool stepLater);
    void AfterAccount(const MailCheckAccountEnd& end);
    void AfterAccounts();
    void RunFilters();
    void Finish(RunOutcome outcome);
    // Runs step now, or from a zero-time step when the run is inside an event of its component.
    void Later(std::function<void()> step);
    // Runs f; an error it raises goes to the host's error box.
    void Try(const std::function<void()>& f);

    void MailInfo(GetMailInfo info, const std::string& addinfo);
    GetMailHeaderDecision HeadersLoaded();
    GetMailMessageDecision MessageLoaded();
    void MessageRefused(const std::string& reason);
    void MailError(GetMailError code, const std::string& addinfo);
    void Done();
    void CountMessageDone();
    void ShowProgress(int percent);
    void ShowTransferError();
    void ShowRefused();
    void BindEvents();

    MailCheckHost& host_;
    std::vector<TMailAccount> accounts_;
    MailCheckChoices choices_;
    TNMailBox& mailbox_;
    TAttachmentManager& attachments_;
    TAddressBook& addressBook_;

    // Owns the zero-time steps: none outlives the run.
    QObject steps_;
    QTimer beginTimer_;
    State state_ = State::Idle;
    bool stopAll_ = false;
    bool anyStored_ = false;
    // What ended the check after an account; said once the line has settled.
    std::string endError_;
    // Inside an event of the component or a step of the run.
    int busy_ = 0;
    // Changes with every account's end: a late answer or step of an ended account is dropped.
    std::uint64_t accountToken_ = 0;
    std::size_t index_ = 0;
    bool firstAccount_ = true;

    // The current account.
    std::unique_ptr<GetMail> mail_;
    std::unique_ptr<IncomingMailSink> sink_;
    bool transferStarted_ = false;
    bool stopping_ = false;
    // Why the account's lists could not be read; the transfer does not start.
    std::string beginFailure_;
    std::string failure_;
    int messagesLeft_ = 0;
    std::int64_t messageSize_ = 0;
    std::string shownSubject_;
    int shownProgress_ = -1;
    // The first error of the transfer, shown once the connection is closed.
    GetMailError errorCode_ = gmeNone;
    std::string errorText_;
    // Messages left on the server in this transfer, as told to the user.
    std::vector<std::string> refusedNotes_;
};
