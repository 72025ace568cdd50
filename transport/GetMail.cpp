#include "transport/GetMail.h"

#include "platform/AsciiCase.h"
#include "transport/DotStuffer.h"
#include "transport/EncodedWords.h"
#include "transport/HeaderLines.h"
#include "transport/TransportLimits.h"

#include <algorithm>
#include <exception>

namespace {

// Longest command line: 253 characters and CR LF.
constexpr std::size_t kMaxCommand = 253;

// What some mailers write before a message's first header field.
constexpr std::string_view kHeaderByteOrderMark = "\xEF\xBB\xBF";

// The digits that end the text before " octets" of a RETR or TOP reply.
std::string SizeText(std::string_view reply)
{
    std::size_t at = reply.find(" octets");
    if (at == std::string_view::npos)
        return {};
    std::string_view before = reply.substr(0, at);
    std::size_t start = before.size();
    while (start > 0 && before[start - 1] >= '0' && before[start - 1] <= '9')
        --start;
    return std::string(before.substr(start));
}

// RFC 1939 3: every reply begins with a status indicator, "+OK" or "-ERR".
enum class Status { Positive, Negative, None };

Status StatusOf(std::string_view line)
{
    if (line.starts_with("+OK"))
        return Status::Positive;
    if (line.starts_with("-ERR"))
        return Status::Negative;
    return Status::None;
}

// The server's line as the user is told it: cut, its control bytes blanked.
std::string Quoted(std::string_view line)
{
    constexpr std::size_t kShown = 200;
    std::string shown(line.substr(0, kShown));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return "\"" + shown + (line.size() > kShown ? "...\"" : "\"");
}

std::string ExceptionText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown Error";
    }
}

} // namespace

GetMail::GetMail(QObject* parent, std::unique_ptr<MailSocket> socket)
    : QObject(parent),
      // An over-long line is split, not fatal: one odd message must not block the account.
      transfer_(this, std::move(socket), LineReader::Overlong::Split, gmeHostUnreachable)
{
    transfer_.On.Resolving = [this](const std::string& host) { Info(gmiResolving, host); };
    transfer_.On.Resolved = [this](const std::string& dotted) {
        lastMailError_ = gmeNone;
        Info(gmiResolved, dotted);
    };
    transfer_.On.Connected = [this](const std::string& dotted) { Connected(dotted); };
    transfer_.On.Line = [this](std::string_view line) { HandleLine(line); };
    transfer_.On.Closed = [this](int error) { Closed(error); };
    transfer_.On.TimedOut = [this] { ReportError(gmeTimeout, "Connection timed out"); };
    transfer_.On.SocketError = [this](int code, const std::string& text) {
        ReportError(static_cast<GetMailError>(code), text);
    };
    transfer_.On.Done = [this] {
        // What was stored is recorded; its deletions are left to the next check.
        CommitGroup();
        if (OnDone)
            OnDone(this);
    };

    reader_.OnAttachmentGetLocation = [this](TMIMEAttachment& a) {
        if (OnAttachmentGetLocation)
            OnAttachmentGetLocation(this, &a);
    };
    reader_.OnAttachmentStored = [this](TMIMEAttachment& a) {
        if (OnAttachmentStored)
            OnAttachmentStored(this, &a);
    };
    reader_.OnText = [this](std::string_view line) { AddText(line); };
    reader_.OnTopHeaderLine = [this](std::string_view line) { CaptureHeader(line); };
}

GetMail::~GetMail() { transfer_.Socket().Close(); }

int GetMail::DialogueState() const
{
    if (phase_ == Phase::Login)
        return static_cast<int>(login_);
    if (retrieve_ == RetrieveStep::Body)
        return reader_.CurrentState();
    return static_cast<int>(retrieve_);
}

void GetMail::Info(GetMailInfo info, const std::string& text)
{
    if (OnMailInfo)
        OnMailInfo(this, info, text);
}

void GetMail::Start(GetMailOptions options)
{
    options_ = std::move(options);
    StartTransfer();
}

void GetMail::SetMail_Action(TGetMailAction action)
{
    if (action == TGetMailAction::Get_Mail) {
        StartTransfer();
    } else if (action == TGetMailAction::Cancel_GetMail) {
        lastMailError_ = gmeCancelled;
        Abort();
    }
}

void GetMail::Stop()
{
    if (retrieving_)
        stopRequested_ = true;
    else
        SetMail_Action(TGetMailAction::Cancel_GetMail);
}

void GetMail::StartTransfer()
{
    if (!transfer_.Begin()) {
        Info(gmiBusy);
        return;
    }
    Transfer_OK = false;
    retrieving_ = false;
    stopRequested_ = false;
    uidlMode_ = false;
    phase_ = Phase::Login;
    login_ = LoginStep::Greeting;
    group_.clear();
    sessionRecorded_.clear();
    deletesToSend_.clear();
    deletesSent_ = 0;
    serverPipelines_ = false;
    capabilityListing_ = false;
    pipelined_ = false;
    outstanding_.clear();
    outstandingRetrieves_ = 0;
    toldBytes_ = 0;
    toldMessages_ = 0;
    deleteCurrent_ = false;
    skipCurrent_ = false;
    preview_ = options_.Opt_Preview;
    // A line break in a setting would smuggle a second command to the server.
    if (HasLineBreakOrNul(options_.User_ID) || HasLineBreakOrNul(options_.User_Password)) {
        ReportError(gmeComponentError, "The user name or password holds a line break or NUL byte");
        return;
    }
    lastMailError_ = gmeNone;
    transfer_.Open(options_.Mail_Server, options_.Mail_Port, options_.TimeoutArp, options_.TimeoutConnect,
                   replyAllowance_);
}

void GetMail::Abort()
{
    if (transfer_.Halt())
        transfer_.PostDone();
}

void GetMail::ReportError(GetMailError code, const std::string& text)
{
    lastMailError_ = code;
    if (OnMailError)
        OnMailError(this, code, text);
    Abort();
}

void GetMail::Connected(const std::string& dotted)
{
    lastMailError_ = gmeNone;
    login_ = LoginStep::Greeting;
    Info(gmiConnected, dotted);
    Transfer_OK = false;
}

void GetMail::Closed(int error)
{
    if (transfer_.CheckSocketError(error))
        return;
    lastMailError_ = gmeNone;
    transfer_.MarkStopped();
    Info(gmiDisconnected);
    if (!Transfer_OK) {
        lastMailError_ = gmePrematureDisconnect;
        if (OnMailError)
            OnMailError(this, gmePrematureDisconnect, "Prematurely Disconnected");
    }
    transfer_.PostDone();
}

void GetMail::HandleLine(std::string_view line)
{
    lineContinues_ = transfer_.LineContinues();
    // The rest of a split line is text of a message or of its header, never a reply.
    bool inText = phase_ == Phase::Retrieve && (retrieve_ == RetrieveStep::Body || retrieve_ == RetrieveStep::Header);
    // A reply line that long is no POP3 a server speaks; reading on would never end.
    if (lineContinues_ && !inText) {
        if (!transfer_.Stopped())
            EndSession("The server sent a line longer than " + std::to_string(TransportLimits::kMaxLineLength) +
                       " bytes where a reply was due");
        return;
    }
    try {
        if (phase_ == Phase::Login)
            LoginLine(line);
        else
            RetrieveLine(line);
    } catch (...) {
        // An event handler's exception is dropped; the reader goes on with the next line.
    }
}

void GetMail::SendLine(const std::string& line)
{
    std::string text;
    AddCommand(text, line);
    Write(text);
}

void GetMail::AddCommand(std::string& batch, const std::string& line)
{
    if (transfer_.Stopped())
        return;
    std::string text = line.substr(0, kMaxCommand) + "\r\n";
    Info(gmiCommandSent, StartsWithNoCase(text, "PASS ") ? std::string("PASS ") : text);
    batch += text;
}

void GetMail::Write(const std::string& batch)
{
    if (!transfer_.Stopped() && !batch.empty())
        transfer_.Socket().Send(batch);
}

void GetMail::SendUser()
{
    SendLine("USER " + options_.User_ID);
    login_ = LoginStep::UserSent;
}

void GetMail::CapabilityLine(std::string_view line)
{
    if (!capabilityListing_) {
        // Without capabilities the dialogue goes on as if none had been asked for.
        const Status status = StatusOf(line);
        if (status == Status::None)
            return ProtocolError(line);
        if (status == Status::Negative)
            return SendUser();
        capabilityListing_ = true;
        listingBytes_ = 0;
        return;
    }
    if (DotStuffer::IsEndLine(line))
        return SendUser();
    listingBytes_ += line.size() + 2;
    if (listingBytes_ > TransportLimits::kMaxCapabilityBytes)
        return EndSession("The server's list of capabilities is longer than " +
                          std::to_string(TransportLimits::kMaxCapabilityBytes) + " bytes");
    // RFC 2449 5: a capability is a name, maybe followed by parameters.
    std::string_view capability = DotStuffer::Unstuff(line);
    if (SameText(capability.substr(0, capability.find(' ')), "PIPELINING"))
        serverPipelines_ = true;
}

void GetMail::LoginLine(std::string_view line)
{
    const Status status = StatusOf(line);
    switch (login_) {
    case LoginStep::CapaSent:
        CapabilityLine(line);
        return;
    case LoginStep::Greeting:
    case LoginStep::UserSent:
    case LoginStep::PassSent:
        if (status == Status::Negative) {
            login_ = LoginStep::Failed;
            // The server's reason (RFC 2449 codes such as [AUTH] or [IN-USE]) goes with it.
            ReportError(gmeAccessDenied, "Access Denied: " + std::string(line));
            return;
        }
        if (status == Status::None)
            return ProtocolError(line);
        if (login_ == LoginStep::Greeting) {
            // RFC 2449: whether the server takes commands written ahead.
            SendLine("CAPA");
            login_ = LoginStep::CapaSent;
        } else if (login_ == LoginStep::UserSent) {
            Info(gmiLoggingIn);
            SendLine("PASS " + options_.User_Password);
            login_ = LoginStep::PassSent;
        } else {
            Info(gmiLoggedIn, "Access Granted");
            messageCount_ = 0;
            SendLine("UIDL");
            login_ = LoginStep::UidlSent;
            uidlListing_ = false;
        }
        return;
    case LoginStep::UidlSent:
        if (uidlListing_) {
            if (DotStuffer::IsEndLine(line))
                EndOfListing();
            else
                ListingLine(DotStuffer::Unstuff(line));
        } else if (status == Status::Positive) {
            uidlListing_ = true;
            Info(gmiGettingUIDL);
            uidlMode_ = true;
            preview_ = options_.Opt_Preview;
            Info(gmiUIDLSupport, "1");
            toFetch_.clear();
            toFetchNext_ = 0;
            serverLines_.clear();
            serverUIDLs_.clear();
            listedNumbers_.clear();
            listedUids_.clear();
            listingBytes_ = 0;
            listingLines_ = 0;
            // Identifiers compare exactly: a case-blind match could hide a new message.
            knownUIDLs_ = std::unordered_set<std::string>(UIDL_List.begin(), UIDL_List.end());
            refusedUIDLs_ = std::unordered_set<std::string>(RefusedIdentifiers.begin(), RefusedIdentifiers.end());
        } else if (status == Status::Negative) {
            uidlMode_ = false;
            preview_ = options_.Opt_Preview || options_.PreviewWithoutUIDL;
            Info(gmiUIDLSupport, "0");
            SendLine("STAT");
            login_ = LoginStep::StatSent;
        } else {
            ProtocolError(line);
        }
        return;
    case LoginStep::StatSent:
        if (status == Status::Positive) {
            int count = 0;
            bool blank = false;
            if (line.size() > 4) {
                std::size_t end = line.find(' ', 4);
                blank = end != std::string_view::npos;
                std::string_view digits = line.substr(4, blank ? end - 4 : 0);
                if (!digits.empty() && digits.size() < 10 &&
                    std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    count = std::stoi(std::string(digits));
            }
            if (blank)
                Info(gmiMessageCount, std::to_string(count));
            if (transfer_.Stopped())
                return;
            if (count < 1) {
                Transfer_OK = true;
                SendLine("QUIT");
                login_ = LoginStep::QuitAfterStat;
            } else {
                messageCount_ = count;
                BeginRetrieval();
            }
        } else if (status == Status::Negative) {
            UnexpectedResponse(line);
        } else {
            ProtocolError(line);
        }
        return;
    default:
        return;
    }
}

void GetMail::ListingLine(std::string_view line)
{
    // Every line counts, junk too: an endless listing ends here.
    listingBytes_ += line.size() + 2;
    if (++listingLines_ > TransportLimits::kMaxListedMessages || listingBytes_ > TransportLimits::kMaxListingBytes) {
        ReportError(gmeUnexpectedResponse, "The server lists more than " +
                                               std::to_string(TransportLimits::kMaxListedMessages) + " messages or " +
                                               std::to_string(TransportLimits::kMaxListingBytes) +
                                               " bytes of identifiers; the list is not read");
        return;
    }
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0 || blank > 9 || blank + 1 >= line.size())
        return;
    if (!std::all_of(line.begin(), line.begin() + blank, [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const int number = std::stoi(std::string(line.substr(0, blank)));
    std::string uid(line.substr(blank + 1));
    // RFC 1939 7: one line a message, each identifier unique. A repeat would
    // fetch one message twice and record an identifier never stored.
    if (!listedNumbers_.insert(number).second)
        return EndSession("The server lists message " + std::to_string(number) + " twice in its UIDL listing");
    if (!listedUids_.insert(uid).second)
        return EndSession("The server lists the identifier " + Quoted(uid) + " twice in its UIDL listing");
    // Stored at an earlier check whose deletion never reached the server
    // (a stop, a crash, a lost connection): deleted now.
    if (options_.Opt_DeleteKnown && knownUIDLs_.count(uid) && !refusedUIDLs_.count(uid))
        deletesToSend_.push_back(number);
    // A refused message is neither fetched nor ever deleted.
    if (!knownUIDLs_.count(uid) && !refusedUIDLs_.count(uid))
        toFetch_.emplace_back(line);
    serverUIDLs_.push_back(std::move(uid));
}

void GetMail::EndOfListing()
{
    serverLines_ = std::move(serverUIDLs_);
    serverUIDLs_.clear();
    refusedUIDLs_.clear();
    listedNumbers_.clear();
    listedUids_.clear();
    // Refused messages the server no longer has are forgotten.
    std::unordered_set<std::string> listed(serverLines_.begin(), serverLines_.end());
    std::erase_if(RefusedIdentifiers, [&](const std::string& uid) { return !listed.count(uid); });
    messageCount_ = static_cast<int>(toFetch_.size());
    if (messageCount_ == 0 && deletesToSend_.empty()) {
        KeepListedIdentifiers();
        Info(gmiMessageCount, "0");
        if (transfer_.Stopped())
            return;
        Transfer_OK = true;
        SendLine("QUIT");
        login_ = LoginStep::QuitAfterListing;
        return;
    }
    Info(gmiMessageCount, std::to_string(messageCount_));
    if (!transfer_.Stopped())
        BeginRetrieval();
}

void GetMail::KeepListedIdentifiers()
{
    // Only what was stored counts as fetched, in the server's order; an
    // identifier the list never held (refused, or never given) would have a
    // later check delete its message unstored.
    std::unordered_set<std::string> refused(RefusedIdentifiers.begin(), RefusedIdentifiers.end());
    UIDL_List.clear();
    for (const std::string& uid : serverLines_)
        if (knownUIDLs_.count(uid) && !refused.count(uid))
            UIDL_List.push_back(uid);
}

void GetMail::ProtocolError(std::string_view line)
{
    OutOfStep("The server sent " + Quoted(line) + " where a POP3 status line (+OK or -ERR) was due");
}

void GetMail::OutOfStep(const std::string& why)
{
    if (phase_ == Phase::Login)
        return EndSession(why);
    // The open group is stored as it is, but not recorded.
    for (GroupEntry& e : group_)
        e.Forget();
    // Since some reply no one can tell, a message may have been stored under
    // another's identifier: none of this session's counts as fetched, so none
    // is deleted later unstored. They stay on the server (no QUIT) and come again.
    const std::unordered_set<std::string> drop(sessionRecorded_.begin(), sessionRecorded_.end());
    std::erase_if(UIDL_List, [&](const std::string& uid) { return drop.count(uid) > 0; });
    for (const std::string& uid : sessionRecorded_)
        knownUIDLs_.erase(uid);
    sessionRecorded_.clear();
    EndSession(why + "; the messages of this session stay on the server and are fetched again");
}

void GetMail::EndSession(const std::string& why)
{
    // Ended without QUIT, so the server deletes nothing of this session.
    if (phase_ == Phase::Login)
        login_ = LoginStep::Failed;
    else
        retrieve_ = RetrieveStep::Failed;
    ReportError(gmeUnexpectedResponse, why);
}

void GetMail::BeginRetrieval()
{
    groupOpened_ = std::chrono::steady_clock::now();
    retrieve_ = RetrieveStep::Start;
    phase_ = Phase::Retrieve;
    retrieving_ = true;
    currentMessage_ = 0;
    // Previews wait for each decision, and without UIDL the numbers are STAT's: one at a time.
    pipelined_ = serverPipelines_ && uidlMode_ && !preview_;
    RetrieveLine({});
}

bool GetMail::NextMessage()
{
    currentUid_.clear();
    if (!uidlMode_) {
        ++currentMessage_;
        return currentMessage_ <= messageCount_;
    }
    return TakeListed(currentMessage_, currentUid_);
}

bool GetMail::TakeListed(int& number, std::string& uid)
{
    if (toFetchNext_ >= toFetch_.size())
        return false;
    const std::string& entry = toFetch_[toFetchNext_++];
    std::size_t blank = entry.find(' ');
    std::string digits = entry.substr(0, blank);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    number = std::stoi(digits);
    uid = blank == std::string::npos ? std::string() : entry.substr(blank + 1);
    return true;
}

void GetMail::SendFetch()
{
    std::string n = std::to_string(currentMessage_);
    if (preview_) {
        SendLine("TOP " + n + " 0");
        retrieve_ = RetrieveStep::TopSent;
    } else {
        SendLine("RETR " + n);
        retrieve_ = RetrieveStep::RetrSent;
    }
}

void GetMail::NextOrQuit()
{
    if (!stopRequested_ && NextMessage()) {
        SendFetch();
        return;
    }
    // The last group is committed, and its deletions sent, before QUIT.
    if (!group_.empty()) {
        CommitAndDelete();
        return;
    }
    Transfer_OK = true;
    SendLine("QUIT");
    retrieve_ = RetrieveStep::QuitSent;
}

void GetMail::JoinGroup(const std::string& uid)
{
    group_.push_back({uid, deleteCurrent_ ? currentMessage_ : 0});
    deleteCurrent_ = false;
}

void GetMail::DropFromGroup(const std::vector<int>& positions)
{
    for (const int at : positions) {
        if (at >= 0 && std::size_t(at) < group_.size())
            group_[std::size_t(at)].Forget();
    }
}

bool GetMail::GroupIsDue() const
{
    const std::size_t n = group_.size();
    return n >= std::size_t(std::max(options_.Commit_Group_Size, 1)) ||
           (n > 0 && std::chrono::steady_clock::now() - groupOpened_ >= options_.Commit_Group_Time);
}

void GetMail::CommitGroup()
{
    if (group_.empty())
        return;
    std::vector<std::string> uids;
    std::vector<int> deletes;
    for (GroupEntry& e : group_) {
        if (!e.uid.empty())
            uids.push_back(std::move(e.uid));
        if (e.deleteNumber != 0)
            deletes.push_back(e.deleteNumber);
    }
    group_.clear();
    try {
        if (OnCommitGroup)
            OnCommitGroup(this, uids);
    } catch (...) {
        // Not recorded, so not deleted: the next check fetches the group again.
        ReportError(gmeComponentError,
                    "The stored messages could not be recorded: " + ExceptionText(std::current_exception()));
        return;
    }
    groupOpened_ = std::chrono::steady_clock::now();
    // Known as fetched only once committed: a group that failed is fetched again.
    for (const std::string& uid : uids)
        RecordIdentifier(uid);
    deletesToSend_.insert(deletesToSend_.end(), deletes.begin(), deletes.end());
}

void GetMail::CommitAndDelete()
{
    CommitGroup();
    if (!transfer_.Stopped())
        SendNextDelete();
}

void GetMail::SendNextDelete()
{
    if (deletesSent_ < deletesToSend_.size()) {
        SendLine("DELE " + std::to_string(deletesToSend_[deletesSent_++]));
        retrieve_ = RetrieveStep::DeleSent;
        return;
    }
    deletesToSend_.clear();
    deletesSent_ = 0;
    NextOrQuit();
}

bool GetMail::WindowHasRoom() const
{
    if (outstandingRetrieves_ == 0)
        return true;
    const std::uint64_t mean = toldMessages_ ? toldBytes_ / toldMessages_ : TransportLimits::kPipelinedSizeUntilTold;
    return outstandingRetrieves_ < TransportLimits::kPipelinedMessages &&
           (outstandingRetrieves_ + 1) * mean <= TransportLimits::kPipelinedBytes;
}

void GetMail::ReplyEnded()
{
    if (!outstanding_.empty()) {
        if (outstanding_.front().retrieve)
            --outstandingRetrieves_;
        outstanding_.pop_front();
    }
    SendWindow();
}

void GetMail::SendWindow()
{
    std::string batch;
    for (;;) {
        // Deletions of committed messages go first, all in this write.
        for (std::size_t i = deletesSent_; i < deletesToSend_.size(); ++i) {
            AddCommand(batch, "DELE " + std::to_string(deletesToSend_[i]));
            outstanding_.push_back({false, deletesToSend_[i], {}});
        }
        deletesToSend_.clear();
        deletesSent_ = 0;
        int number = 0;
        std::string uid;
        while (!stopRequested_ && WindowHasRoom() && TakeListed(number, uid)) {
            AddCommand(batch, "RETR " + std::to_string(number));
            outstanding_.push_back({true, number, std::move(uid)});
            ++outstandingRetrieves_;
        }
        // Everything asked for has come: the last group is committed, and its deletions sent, before QUIT.
        if (!outstanding_.empty() || group_.empty())
            break;
        CommitGroup();
        if (transfer_.Stopped())
            return;
    }
    if (outstanding_.empty()) {
        Transfer_OK = true;
        AddCommand(batch, "QUIT");
        retrieve_ = RetrieveStep::QuitSent;
    }
    Write(batch);
    if (!outstanding_.empty())
        ReadFront();
}

void GetMail::CountToldSize(const std::string& digits)
{
    if (digits.empty() || digits.size() > 12)
        return;
    toldBytes_ += std::stoull(digits);
    ++toldMessages_;
}

void GetMail::ReadFront()
{
    const Outstanding& front = outstanding_.front();
    if (!front.retrieve) {
        retrieve_ = RetrieveStep::DeleSent;
        return;
    }
    currentMessage_ = front.number;
    currentUid_ = front.uid;
    retrieve_ = RetrieveStep::RetrSent;
}

void GetMail::ClearMessage()
{
    // The lines' room serves the next message's lines, up to a bound.
    for (std::string& l : Msg_Text) {
        if (spareLines_.size() >= kSpareLines)
            break;
        spareLines_.push_back(std::move(l));
    }
    Msg_Text.clear();
    textBytes_ = 0;
    textOverflow_ = false;
    refusal_.clear();
    Msg_From.clear();
    Msg_Subject.clear();
    Msg_Date.clear();
    Msg_To.clear();
    Msg_UIDL.clear();
    Msg_Size = 0;
    capturing_ = nullptr;
}

void GetMail::UnexpectedResponse(std::string_view line)
{
    if (phase_ == Phase::Login)
        login_ = LoginStep::Failed;
    else
        retrieve_ = RetrieveStep::Failed;
    ReportError(gmeUnexpectedResponse, "Unexpected response: " + std::string(line));
}

void GetMail::RetrieveLine(std::string_view line)
{
    const Status status = StatusOf(line);
    const bool statusDue = retrieve_ == RetrieveStep::RetrSent || retrieve_ == RetrieveStep::DeleSent ||
                           retrieve_ == RetrieveStep::QuitSent || retrieve_ == RetrieveStep::TopSent;
    if (statusDue && status == Status::None)
        return ProtocolError(line);
    switch (retrieve_) {
    case RetrieveStep::Start:
        ClearMessage();
        if (pipelined_)
            return SendWindow();
        // Deletions of messages stored at an earlier check go first.
        SendNextDelete();
        return;
    case RetrieveStep::RetrSent: {
        if (status == Status::Negative)
            return ServerRefused(line);
        const std::string size = SizeText(line);
        if (pipelined_)
            CountToldSize(size);
        retrieve_ = RetrieveStep::Body;
        Msg_Size = 0;
        bodyLines_ = 0;
        Info(gmiMessageSize, size);
        capturing_ = nullptr;
        reader_.StartMessage();
        return;
    }
    case RetrieveStep::Body:
        BodyLine(line);
        return;
    case RetrieveStep::DeleSent:
        // A refused deletion leaves that message on the server (its
        // identifier is recorded: a later check tries again); the others go on.
        if (pipelined_)
            return ReplyEnded();
        SendNextDelete();
        return;
    case RetrieveStep::QuitSent:
        if (status == Status::Negative)
            return UnexpectedResponse(line);
        Transfer_OK = true;
        if (!stopRequested_ && uidlMode_)
            KeepListedIdentifiers();
        else if (!stopRequested_)
            UIDL_List.clear();
        retrieve_ = RetrieveStep::Finished;
        return;
    case RetrieveStep::TopSent:
        if (status == Status::Negative)
            return ServerRefused(line);
        Msg_Size = 0;
        Info(gmiMessageSize, SizeText(line));
        retrieve_ = RetrieveStep::Header;
        return;
    case RetrieveStep::Header:
        if (!lineContinues_ && DotStuffer::IsEndLine(line)) {
            if (!refusal_.empty())
                return MessageRefused();
            HeadersDone();
            return;
        }
        if (!lineContinues_)
            line = DotStuffer::Unstuff(line);
        Msg_Size += static_cast<long>(line.size());
        if (!SizeFits())
            return;
        if (!refusal_.empty())
            return;
        if (!TextFits(line.size()))
            return Refuse("The header of message " + std::to_string(currentMessage_) + " is larger than " +
                          std::to_string(TransportLimits::kMaxMessageTextBytes) + " bytes");
        // A byte-order mark before the first field is no content: without
        // this the first field would not be read for the preview.
        if (Msg_Text.empty() && line.starts_with(kHeaderByteOrderMark))
            line.remove_prefix(kHeaderByteOrderMark.size());
        Msg_Text.emplace_back(line);
        if (!lineContinues_)
            CaptureHeader(line);
        return;
    default:
        return;
    }
}

void GetMail::BodyLine(std::string_view line)
{
    if (!lineContinues_ && DotStuffer::IsEndLine(line)) {
        // A reply without a message is no fetched message: never recorded, never deleted.
        if (bodyLines_ == 0 && refusal_.empty())
            Refuse("The server sent message " + std::to_string(currentMessage_) + " without its text");
        if (refusal_.empty() && reader_.CurrentState() == MimeReader::SingleBody) {
            Msg_Size += 3;
            Info(gmiBytesReceived, std::to_string(Msg_Size));
            if (transfer_.Stopped())
                return;
        }
        if (refusal_.empty() && (!reader_.EndMessage() || textOverflow_))
            Refuse(reader_.Error());
        if (!refusal_.empty())
            return MessageRefused();
        MessageDone();
        return;
    }
    // A message never begins with a status line: the replies are out of
    // step with the commands (a status the server sent twice).
    if (bodyLines_ == 0 && StatusOf(line) != Status::None)
        return OutOfStep("The server sent a second status line " + Quoted(line) + " where the text of message " +
                         std::to_string(currentMessage_) + " was due");
    ++bodyLines_;
    if (!lineContinues_)
        line = DotStuffer::Unstuff(line);
    Msg_Size += static_cast<long>(line.size()) + 2;
    if (!SizeFits())
        return;
    Info(gmiBytesReceived, std::to_string(Msg_Size));
    if (transfer_.Stopped() || !refusal_.empty())
        return;
    if (!reader_.Line(line) || textOverflow_)
        Refuse(reader_.Error());
}

bool GetMail::SizeFits()
{
    if (Msg_Size <= messageByteLimit_)
        return true;
    // The reply may never end: the session does, and the message stays on
    // the server, skipped from now on like any message that cannot be taken.
    RefuseCurrentIdentifier();
    Msg_Text.clear();
    EndSession("Message " + std::to_string(currentMessage_) + " is larger than " + std::to_string(messageByteLimit_) +
               " bytes, more than a mailbox can hold; it stays on the server and the session ends");
    return false;
}

void GetMail::ServerRefused(std::string_view line)
{
    ClearMessage();
    Refuse("The server did not give message " + std::to_string(currentMessage_) + ": " + Quoted(line));
    MessageRefused();
}

void GetMail::Refuse(std::string reason)
{
    // The rest of the message is read and dropped; it stays on the server.
    if (textOverflow_)
        reason = "The text of message " + std::to_string(currentMessage_) + " is larger than " +
                 std::to_string(TransportLimits::kMaxMessageTextBytes) + " bytes";
    refusal_ = reason.empty() ? std::string("The message cannot be read") : std::move(reason);
    Msg_Text.clear();
}

void GetMail::RefuseCurrentIdentifier()
{
    if (uidlMode_ && !currentUid_.empty() &&
        std::find(RefusedIdentifiers.begin(), RefusedIdentifiers.end(), currentUid_) == RefusedIdentifiers.end())
        RefusedIdentifiers.push_back(currentUid_);
}

void GetMail::MessageRefused()
{
    EndCapture();
    std::string reason = std::move(refusal_);
    RefuseCurrentIdentifier();
    try {
        if (OnMessageRefused)
            OnMessageRefused(this, reason);
    } catch (...) {
    }
    if (transfer_.Stopped())
        return;
    // Never deleted: its text is nowhere but on the server.
    deleteCurrent_ = false;
    skipCurrent_ = false;
    ClearMessage();
    if (pipelined_)
        return ReplyEnded();
    NextOrQuit();
}

bool GetMail::TextFits(std::size_t bytes)
{
    textBytes_ += bytes + 2;
    if (textBytes_ > TransportLimits::kMaxMessageTextBytes)
        textOverflow_ = true;
    return !textOverflow_;
}

void GetMail::AddText(std::string_view text)
{
    if (textOverflow_ || !TextFits(text.size()))
        return;
    std::string line;
    if (!spareLines_.empty()) {
        line = std::move(spareLines_.back());
        spareLines_.pop_back();
    }
    line.assign(text);
    try {
        if (OnMessageData)
            OnMessageData(this, line);
    } catch (...) {
        // The owner cannot take more: hand over what there is and go on.
        try {
            if (OnMessageLoaded && OnMessageLoaded(this) == GetMailMessageDecision::Delete)
                deleteCurrent_ = true;
        } catch (...) {
        }
        Msg_Text.clear();
    }
    Msg_Text.push_back(std::move(line));
}

void GetMail::CaptureHeader(std::string_view line)
{
    struct Field {
        const char* prefix;
        std::string GetMail::*value;
    };
    static const Field fields[] = {
        {"Subject: ", &GetMail::Msg_Subject}, {"Date: ", &GetMail::Msg_Date},   {"From: ", &GetMail::Msg_From},
        {"To: ", &GetMail::Msg_To},           {"X-UIDL: ", &GetMail::Msg_UIDL},
    };
    // A folded field goes on in the lines that start with a blank (RFC 5322 2.2.3).
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        if (capturing_ && capturedValue_.size() + line.size() <= TransportLimits::kMaxHeaderFieldBytes)
            capturedValue_.append(line);
        return;
    }
    EndCapture();
    for (const Field& f : fields) {
        if (StartsWithNoCase(line, f.prefix)) {
            capturedValue_.assign(line.substr(std::string_view(f.prefix).size()));
            capturing_ = f.value;
        }
    }
}

void GetMail::EndCapture()
{
    // Decoded once its last line has come: at every fold it would cost the
    // square of the field's size.
    if (capturing_)
        this->*capturing_ = HeaderText(capturedValue_);
    capturing_ = nullptr;
}

void GetMail::RecordIdentifier(const std::string& uid)
{
    if (!uidlMode_ || uid.empty())
        return;
    // The listing's set of known identifiers stays in step with UIDL_List.
    if (knownUIDLs_.insert(uid).second) {
        UIDL_List.push_back(uid);
        sessionRecorded_.push_back(uid);
    }
}

void GetMail::MessageDone()
{
    EndCapture();
    try {
        if (OnMessageLoaded && OnMessageLoaded(this) == GetMailMessageDecision::Delete)
            deleteCurrent_ = true;
    } catch (...) {
        ReportError(gmeComponentError, "The message could not be stored: " + ExceptionText(std::current_exception()));
        return;
    }
    if (transfer_.Stopped())
        return;
    JoinGroup(uidlMode_ ? currentUid_ : Msg_UIDL);
    ClearMessage();
    if (pipelined_) {
        if (GroupIsDue())
            CommitGroup();
        if (!transfer_.Stopped())
            ReplyEnded();
        return;
    }
    if (GroupIsDue())
        CommitAndDelete();
    else
        NextOrQuit();
}

void GetMail::HeadersDone()
{
    EndCapture();
    try {
        const GetMailHeaderDecision decision = OnHeadersLoaded ? OnHeadersLoaded(this)
                                                               : GetMailHeaderDecision::Retrieve;
        deleteCurrent_ = decision == GetMailHeaderDecision::Delete;
        skipCurrent_ = decision == GetMailHeaderDecision::Skip;
    } catch (...) {
        ReportError(gmeComponentError,
                    "The message headers could not be handled: " + ExceptionText(std::current_exception()));
        return;
    }
    if (transfer_.Stopped())
        return;
    ClearMessage();
    std::string n = std::to_string(currentMessage_);
    if (deleteCurrent_) {
        deleteCurrent_ = false;
        SendLine("DELE " + n);
        retrieve_ = RetrieveStep::DeleSent;
    } else if (!skipCurrent_) {
        SendLine("RETR " + n);
        retrieve_ = RetrieveStep::RetrSent;
    } else {
        skipCurrent_ = false;
        NextOrQuit();
    }
}
