/*
 * Drives one mail check as a state machine: dialing, then one GetMail transfer per account with
 * its events handed to an IncomingMailSink, then hanging up and an optional filter run, ending
 * once through OnFinished. Each step that waits on the host resumes in a callback, and Later
 * defers that callback to a zero-time timer while a component event is still on the stack (busy_
 * above zero). accountToken_ goes up at each account's end, so callbacks and boxes that return
 * late can tell that their account is over. Transfer errors are kept and shown only once the
 * transfer is done.
 */
#include "client/core/MailCheckRun.h"

#include "client/core/IncomingMailSink.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <exception>

namespace {

// Accepts only a whole decimal string: "12x", "" or a value out of range give none, never a
// partial number.
std::optional<std::int64_t> Number(const std::string& s)
{
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return n;
}

struct ErrorText {
    const char* Caption;
    const char* Text;
};

// The box for a transfer error code; none for 0 and codes above 19.
std::optional<ErrorText> ErrorTextOf(GetMailError code)
{
    switch (code) {
    case gmeWinsockNotInitialized:
        return ErrorText{"Winsock Error",
                         "The winsock interface could not be initialized. Make sure that winsock is "
                         "installed on your system."};
    case gmeNetworkDown:
    case gmeNetworkUnreachable:
    case gmeAddressNotAvailable:
    case gmeHostUnreachable:
        return ErrorText{"Network Down Error",
                         "The network is down. Make sure that you have established a connection to the network."};
    case gmeAddressInvalid:
    case gmeAddressResolution:
        return ErrorText{"Name Resolution Error",
                         "Zelvik mail 32 could not find your POP3 mail server. Check that you are connected to your "
                         "service provider and that your setup information is correct."};
    case gmeComponentError:
    case gmeGeneralWinsockError:
    case gmeUnknownError:
        return ErrorText{"Unexpected Error", "An unexpected error occured"};
    case gmeConnectionAborted:
    case gmeConnectionReset:
    case gmePrematureDisconnect:
        return ErrorText{"Premature Disconnect Error", "The connection was unexpectedly closed by the remote server"};
    case gmeTimeout:
        return ErrorText{"Connect Timeout Error", "The connection attempt to the server timed out."};
    case gmeOutOfSockets:
        return ErrorText{"Out of Sockets Error",
                         "The winsock is out of sockets. Close a winsock application before trying again."};
    case gmeConnectionRefused:
        return ErrorText{"Connection Rejected Error",
                         "The mail server refused the connection. Make sure that you have entered the correct value "
                         "in setup for your POP3 server."};
    case gmeUnexpectedResponse:
        return ErrorText{"Unexpected Response Error",
                         "An unexpected response was received from the mail server. Make sure that you have entered "
                         "the correct value in setup for your POP3 port."};
    case gmeAccessDenied:
        return ErrorText{"Access Denied Error",
                         "The server rejected the login either because the user ID or password you specified is "
                         "incorrect, or your account is being accessed by another program."};
    default:
        return std::nullopt;
    }
}

// While a component event's handler runs, busy_ is above zero, so Later knows it is called from
// inside one.
struct BusyScope {
    int& depth;
    explicit BusyScope(int& d) : depth(d) { ++depth; }
    ~BusyScope() { --depth; }
};

} // namespace

MailCheckChoices MailCheckChoices::From(const TSettingsVariables& settings)
{
    MailCheckChoices c;
    c.OverrideUIDL = settings.AdvOptions.OverrideUIDL;
    c.UseKillFile = settings.AdvOptions.UseKillFile;
    c.AutoAddAddress = settings.Options.AutoAddAddress;
    c.UseFilters = settings.AdvOptions.UseFilters;
    return c;
}

MailCheckRun::MailCheckRun(MailCheckHost& host, std::vector<TMailAccount> accounts, const MailCheckChoices& choices,
                           TNMailBox& mailbox, TAttachmentManager& attachments, TAddressBook& addressBook)
    : host_(host), accounts_(std::move(accounts)), choices_(choices), mailbox_(mailbox), attachments_(attachments),
      addressBook_(addressBook)
{
    // The transfer starts once the account's dialog is up, as a step of its own.
    beginTimer_.setSingleShot(true);
    beginTimer_.setInterval(0);
    // steps_ is the context of the connection, so the lambda is dropped together with steps_.
    QObject::connect(&beginTimer_, &QTimer::timeout, &steps_, [this] { BeginTransfer(); });
}

MailCheckRun::~MailCheckRun()
{
    // The sink holds the component: it goes first.
    sink_.reset();
    mail_.reset();
}

void MailCheckRun::Later(std::function<void()> step)
{
    // Inside a component event the step waits for the next turn of the event loop, so it never
    // resets the component whose handler is still running. Outside one it runs at once.
    if (busy_ > 0)
        QTimer::singleShot(0, &steps_, std::move(step));
    else
        step();
}

void MailCheckRun::Try(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        host_.ShowError(e.what());
    } catch (...) {
        host_.ShowError("An unexpected error occurred");
    }
}

void MailCheckRun::Start()
{
    // A second Start while a check runs, or after it has finished, is ignored.
    if (state_ != State::Idle)
        return;
    state_ = State::Dialing;
    host_.Dial([this] {
        Later([this] {
            // A stop during dialing leaves the state Dialing. NextAccount then sees stopAll_ and
            // finishes the run as stopped.
            if (state_ == State::Dialing)
                NextAccount();
        });
    });
}

void MailCheckRun::Stop()
{
    stopAll_ = true;
    switch (state_) {
    case State::Account:
        // The program is ending: the account ends now, not a step later.
        EndAccountOnStop(false);
        return;
    case State::Idle:
        Finish(RunOutcome::StoppedShort(kStopped));
        return;
    default:
        // The host's answer ends it.
        return;
    }
}

void MailCheckRun::StopAccount()
{
    // The dialog closes as Stop when the program ends: that stops the whole check.
    if (host_.Ending())
        return Stop();
    // Once a transfer has started, the account ends a step later, so what has arrived is still
    // stored.
    EndAccountOnStop(transferStarted_);
}

void MailCheckRun::EndAccountOnStop(bool stepLater)
{
    if (state_ != State::Account)
        return;
    // No transfer begins after a stop.
    beginTimer_.stop();
    stopping_ = true;
    mail_->Stop();
    // The token lets the deferred end recognise an account that has already ended by another path.
    const std::uint64_t token = accountToken_;
    const auto end = [this, token] {
        if (token == accountToken_ && state_ == State::Account)
            EndAccount(false);
    };
    // A step later, what has arrived of the current message is still taken (and stored).
    if (stepLater)
        QTimer::singleShot(0, &steps_, end);
    else
        Later(end);
}

void MailCheckRun::NextAccount()
{
    // Not on the stack here: the component of the account that ended goes.
    sink_.reset();
    mail_.reset();
    if (stopAll_)
        return Finish(RunOutcome::StoppedShort(kStopped));
    // The first call starts at account 0. Each later call goes on from the account after the one
    // that just ended.
    std::size_t next = firstAccount_ ? 0 : index_ + 1;
    firstAccount_ = false;
    for (; next < accounts_.size(); ++next) {
        // An account that the host does not let run is passed over for the next one.
        if (!host_.Ending() && host_.AccountMayRun())
            return StartAccount(next);
    }
    AfterAccounts();
}

void MailCheckRun::StartAccount(std::size_t index)
{
    index_ = index;
    const TMailAccount& account = accounts_[index];
    // OverrideUIDL removes the account's identifier list first, so Begin reads it as an empty
    // list.
    if (choices_.OverrideUIDL)
        std::remove((mailbox_.MailBoxDirectory() + account.UIDLFile).c_str());
    mail_ = std::make_unique<GetMail>();
    // The sink refers to the component, so it is made after it; the destructor and NextAccount
    // reset it first.
    sink_ = std::make_unique<IncomingMailSink>(
        *mail_, mailbox_, attachments_, addressBook_,
        IncomingMailSink::Choices{choices_.UseKillFile, choices_.AutoAddAddress});
    sink_->UIDLFileName = account.UIDLFile;
    sink_->DeleteFromHost = account.DeleteFromHost;
    // The run serves every account, so each account's state starts afresh here.
    transferStarted_ = false;
    stopping_ = false;
    beginFailure_.clear();
    failure_.clear();
    messagesLeft_ = 0;
    messageSize_ = 0;
    shownSubject_.clear();
    shownProgress_ = -1;
    errorCode_ = gmeNone;
    errorText_.clear();
    refusedNotes_.clear();
    BindEvents();
    try {
        // A list that cannot be read must keep the transfer from starting; BeginTransfer reports
        // the failure and ends the account.
        sink_->Begin();
    } catch (const std::exception& e) {
        // Told once the dialog runs; nothing is fetched for this account.
        beginFailure_ = e.what();
    }
    state_ = State::Account;
    // The zero-time timer fires after AccountStarts has put up the dialog.
    beginTimer_.start();
    host_.AccountStarts(account);
}

void MailCheckRun::BindEvents()
{
    GetMail& m = *mail_;
    // Events that can reach the host or end the account are wrapped in BusyScope. The attachment
    // and commit events only reach the sink.
    m.OnMailInfo = [this](GetMail*, GetMailInfo i, const std::string& s) {
        BusyScope busy(busy_);
        MailInfo(i, s);
    };
    m.OnMailError = [this](GetMail*, GetMailError e, const std::string& s) { MailError(e, s); };
    m.OnHeadersLoaded = [this](GetMail*) {
        BusyScope busy(busy_);
        return HeadersLoaded();
    };
    m.OnMessageLoaded = [this](GetMail*) {
        BusyScope busy(busy_);
        return MessageLoaded();
    };
    m.OnAttachmentGetLocation = [this](GetMail*, TMIMEAttachment* a) { sink_->AttachmentGetLocation(*a); };
    m.OnAttachmentStored = [this](GetMail*, TMIMEAttachment* a) { sink_->AttachmentStored(*a); };
    m.OnDone = [this](GetMail*) {
        BusyScope busy(busy_);
        Done();
    };
    m.OnMessageRefused = [this](GetMail*, const std::string& why) {
        BusyScope busy(busy_);
        MessageRefused(why);
    };
    m.OnCommitGroup = [this](GetMail*, const std::vector<std::string>& ids) { sink_->CommitGroup(ids); };
}

void MailCheckRun::BeginTransfer()
{
    BusyScope busy(busy_);
    if (state_ != State::Account)
        return;
    // ShowError and AskPassword can let a stop run underneath them; the token check after them
    // catches it.
    const std::uint64_t token = accountToken_;
    if (!beginFailure_.empty()) {
        failure_ = beginFailure_;
        host_.ShowError(beginFailure_);
        if (token == accountToken_ && state_ == State::Account)
            EndAccount(false);
        return;
    }
    const TMailAccount& account = accounts_[index_];
    // A stored password is used at once. Only an empty one leads to the question.
    if (!account.Password.empty())
        return StartTransfer(account.Password);
    // Asked for this transfer only; the answer is never stored.
    host_.AskPassword([this, token](std::optional<std::string> password) {
        if (token != accountToken_ || state_ != State::Account)
            return;
        // Declining the password stops the account, the same way the dialog's stop does.
        if (!password)
            return StopAccount();
        StartTransfer(std::move(*password));
    });
}

void MailCheckRun::StartTransfer(std::string password)
{
    // Stopped while the password was asked for.
    if (stopping_)
        return;
    const TMailAccount& account = accounts_[index_];
    GetMailOptions o;
    o.Mail_Server = account.Server;
    // An out-of-range port reaches the component as 0.
    o.Mail_Port = account.SocketPort();
    o.User_ID = account.UserID;
    o.User_Password = std::move(password);
    o.TimeoutConnect = 100;
    o.TimeoutArp = 80;
    // Without UIDL the header block tells whether a message is known.
    o.PreviewWithoutUIDL = true;
    o.Opt_DeleteKnown = account.DeleteFromHost;
    o.Commit_Group_Size = choices_.CommitGroupSize;
    o.Commit_Group_Time = choices_.CommitGroupTime;
    // From here on, StopAccount ends the account a step later instead of at once.
    transferStarted_ = true;
    mail_->Start(std::move(o));
}

void MailCheckRun::MailInfo(GetMailInfo info, const std::string& addinfo)
{
    if (state_ != State::Account)
        return;
    switch (info) {
    case gmiConnected:
    case gmiResolved:
        host_.ShowStatus("Connected to ", addinfo);
        break;
    case gmiDisconnected:
        host_.ShowStatus("Disconnected", {});
        break;
    case gmiMessageCount: {
        const auto n = Number(addinfo);
        // A count that cannot be read, is negative or is above INT_MAX gives -1, and then nothing
        // is shown.
        messagesLeft_ = n && *n >= 0 && *n <= INT_MAX ? static_cast<int>(*n) : -1;
        if (messagesLeft_ > 0)
            host_.ShowMessagesLeft(messagesLeft_);
        break;
    }
    case gmiMessageSize:
        // The size line opens each message: the sink forgets the previous message's attachments,
        // and the bar goes back to 0.
        sink_->MessageStarts();
        if (!mail_->Previewing())
            host_.ShowStatus("Getting Message", {});
        ShowProgress(0);
        // A size that cannot be read gives 0, which keeps the bar still for this message.
        messageSize_ = Number(addinfo).value_or(0);
        break;
    case gmiBytesReceived: {
        if (shownSubject_ != mail_->Msg_Subject) {
            shownSubject_ = mail_->Msg_Subject;
            host_.ShowSubject(shownSubject_);
        }
        // The count the component reports is its Msg_Size, read here without
        // parsing the text for every line. A server may send more than it
        // announced: the bar stops at its end.
        if (messageSize_ > 0)
            ShowProgress(static_cast<int>(std::clamp<std::int64_t>(mail_->Msg_Size * 100 / messageSize_, 0, 100)));
        break;
    }
    case gmiGettingUIDL:
        host_.ShowStatus("Getting message list", {});
        break;
    case gmiUIDLSupport:
        sink_->UIDLSupport(addinfo);
        break;
    case gmiLoggedIn:
        host_.ShowStatus("Logged in to server.", {});
        break;
    case gmiLoggingIn:
        host_.ShowStatus("Logging in", {});
        break;
    case gmiResolving:
        host_.ShowStatus("Resolving ", addinfo);
        break;
    default:
        break; // command lines are never shown
    }
}

void MailCheckRun::ShowProgress(int percent)
{
    // Told when it moves, not for every line.
    if (percent == shownProgress_)
        return;
    shownProgress_ = percent;
    host_.ShowProgress(percent);
}

void MailCheckRun::CountMessageDone()
{
    --messagesLeft_;
    host_.ShowMessagesLeft(messagesLeft_);
    host_.ShowSubject({});
    shownSubject_.clear();
}

GetMailHeaderDecision MailCheckRun::HeadersLoaded()
{
    if (state_ != State::Account)
        return GetMailHeaderDecision::Skip;
    // Both skip outcomes count the message as done; only Fetch asks the component for the whole
    // message.
    switch (sink_->HeadersLoaded()) {
    case IncomingMailSink::HeaderOutcome::Kill:
        CountMessageDone();
        host_.ShowStatus("Skipping unwanted garbage", {});
        return GetMailHeaderDecision::Skip;
    case IncomingMailSink::HeaderOutcome::KnownSkip:
        CountMessageDone();
        host_.ShowStatus("Skipping previously retrieved messages", {});
        return GetMailHeaderDecision::Skip;
    case IncomingMailSink::HeaderOutcome::Fetch:
        break;
    }
    host_.ShowStatus("Getting Message", {});
    return GetMailHeaderDecision::Retrieve;
}

GetMailMessageDecision MailCheckRun::MessageLoaded()
{
    // Once the account has ended, nothing more is deleted on the server.
    if (state_ != State::Account)
        return GetMailMessageDecision::Keep;
    // A failed store raises through here into the component, which ends the transfer with nothing
    // deleted or recorded.
    switch (sink_->MessageLoaded()) {
    case IncomingMailSink::MessageOutcome::Killed:
        CountMessageDone();
        host_.ShowStatus("Deleting unwanted garbage", {});
        ShowProgress(100);
        return GetMailMessageDecision::Delete;
    case IncomingMailSink::MessageOutcome::Empty:
        CountMessageDone();
        return GetMailMessageDecision::Keep;
    case IncomingMailSink::MessageOutcome::Stored:
        break;
    }
    ShowProgress(100);
    // The sender is added and the deletion decided only for a message that was stored.
    const bool remove = sink_->AfterStored();
    CountMessageDone();
    return remove ? GetMailMessageDecision::Delete : GetMailMessageDecision::Keep;
}

void MailCheckRun::MessageRefused(const std::string& reason)
{
    if (state_ != State::Account)
        return;
    refusedNotes_.push_back(sink_->MessageRefused(reason));
    CountMessageDone();
}

void MailCheckRun::MailError(GetMailError code, const std::string& addinfo)
{
    // The box waits for the end of the transfer: a modal box inside a socket
    // event would let the same socket's events run under it.
    if (errorCode_ != gmeNone)
        return;
    errorCode_ = code;
    errorText_ = addinfo;
}

void MailCheckRun::ShowTransferError()
{
    // Clearing the code first means the box is shown at most once per transfer.
    const GetMailError code = errorCode_;
    errorCode_ = gmeNone;
    const auto box = ErrorTextOf(code);
    if (!box)
        return;
    failure_ = box->Caption;
    // A failed store says why, in place of the unexplained "unexpected error";
    // the component's own reason follows the other texts that can hide it.
    std::string text = box->Text;
    // A store that failed with the component error shows the store's reason and the note of lost
    // messages in place of the fixed text.
    if (sink_->StoreFailed() && code == gmeComponentError)
        text = errorText_ + "\r\r" + sink_->NotStoredNote();
    else if ((code == gmeComponentError || code == gmeUnexpectedResponse || code == gmeAccessDenied) &&
             !errorText_.empty())
        text += "\r\r" + errorText_;
    host_.ShowTransferError(text, box->Caption);
}

void MailCheckRun::ShowRefused()
{
    if (refusedNotes_.empty())
        return;
    // All the notes collected during the transfer go into one box, which is then emptied.
    std::string text =
        "These messages cannot be read here and were left on the server. They will not be fetched again.";
    for (const std::string& note : refusedNotes_)
        text += "\r\r" + note;
    refusedNotes_.clear();
    host_.ShowRefused(text);
}

void MailCheckRun::Done()
{
    if (state_ != State::Account)
        return;
    const std::uint64_t token = accountToken_;
    // Recorded before the box: an end while the box is open must not make
    // the next check fetch the same messages again.
    Try([this] { sink_->CountUnread(); });
    // Each of these runs in its own Try, so one failure does not skip the others.
    Try([this] { sink_->WriteIdentifiers(); });
    Try([this] { sink_->KeepAddedSenders(); });
    Try([this] { sink_->DropUnstoredAttachments(); });
    ShowTransferError();
    ShowRefused();
    // Stopped while a box was open: that stop ended the account.
    if (token != accountToken_ || state_ != State::Account)
        return;
    sink_->End();
    EndAccount(true);
}

void MailCheckRun::EndAccount(bool orderly)
{
    beginTimer_.stop();
    // What was stored is recorded, also after a stop; its deletions are left to the next check.
    Try([this] {
        // If this commit raises, the outer Try skips the writes below it. WriteIdentifiers writes
        // only once, so running it after Done writes nothing again.
        mail_->CommitGroup();
        Try([this] { sink_->CountUnread(); });
        sink_->WriteIdentifiers();
        Try([this] { sink_->KeepAddedSenders(); });
        Try([this] { sink_->DropUnstoredAttachments(); });
    });
    // Callbacks that hold the old token now see that the account has ended.
    ++accountToken_;
    state_ = State::AccountEnded;
    // A transfer counts as OK only when its end was orderly.
    MailCheckAccountEnd end{sink_->MessageStored, failure_, orderly && mail_->Transfer_OK};
    anyStored_ = anyStored_ || end.Stored;
    // A stopped transfer goes no further; its component goes with the next step.
    if (!orderly)
        mail_->SetMail_Action(TGetMailAction::Cancel_GetMail);
    // The host's callback goes through Later and runs only if no stop has moved the state on.
    host_.AccountEnded(end, [this, end] {
        Later([this, end] {
            if (state_ == State::AccountEnded)
                AfterAccount(end);
        });
    });
}

void MailCheckRun::AfterAccount(const MailCheckAccountEnd& end)
{
    // Stopped, or the program is ending: nothing more is shown.
    if (stopAll_ || host_.Ending()) {
        stopAll_ = true;
        return NextAccount();
    }
    try {
        // If showing the account's end raises, no further account runs; the error ends the run
        // once the line is hung up.
        host_.ShowAccountEnd(end);
    } catch (const std::exception& e) {
        endError_ = e.what();
    } catch (...) {
        endError_ = "An unexpected error occurred";
    }
    if (endError_.empty())
        return NextAccount();
    // No further account; the error is said once the line has settled.
    AfterAccounts();
}

void MailCheckRun::AfterAccounts()
{
    state_ = State::HangingUp;
    host_.HangUp([this] {
        if (state_ == State::HangingUp)
            RunFilters();
    });
}

void MailCheckRun::RunFilters()
{
    if (state_ != State::HangingUp)
        return;
    // An error at an account's end comes before a stop, and a stop comes before a normal end.
    if (!endError_.empty())
        return Finish(RunOutcome::Failed(endError_));
    if (stopAll_)
        return Finish(RunOutcome::StoppedShort(kStopped));
    // The filters run only when something was stored, they are chosen in the settings, and the
    // program is not ending.
    if (!anyStored_ || !choices_.UseFilters || host_.Ending())
        return Finish(RunOutcome::Done());
    state_ = State::Filtering;
    host_.RunFilters([this] {
        if (state_ == State::Filtering)
            Finish(stopAll_ ? RunOutcome::StoppedShort(kStopped) : RunOutcome::Done());
    });
}

void MailCheckRun::Finish(RunOutcome outcome)
{
    // A repeated Finish, for example from a stop after the end, is ignored, so OnFinished is
    // called once.
    if (state_ == State::Finished)
        return;
    state_ = State::Finished;
    if (OnFinished)
        OnFinished(outcome);
}
