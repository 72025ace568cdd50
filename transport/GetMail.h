#pragma once
// Fetches the mail of one POP3 account (RFC 1939): CAPA, log-in, UIDL or
// STAT, per message TOP and/or RETR and DELE, QUIT. The dialogue is fed
// complete lines by its socket and answers with command lines and events;
// every retrieved message goes through the MIME reader. A server that
// announces PIPELINING (RFC 2449) and knows UIDL gets its RETRs in a
// bounded window and the DELEs of a committed group in one write; the
// replies still come, and are read, one after another.

#include "store/records/TMIMEAttachment.h"
#include "transport/MailSocket.h"
#include "transport/MailTransfer.h"
#include "transport/MimeReader.h"
#include "transport/TransportLimits.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

enum class TGetMailAction { None, Get_Mail, Cancel_GetMail };

enum GetMailInfo {
    gmiConnected = 0,
    gmiDisconnected = 1,
    gmiMessageCount = 2,
    gmiMessageSize = 3,
    gmiBytesReceived = 4,
    gmiCommandSent = 6,
    gmiGettingUIDL = 7,
    gmiUIDLSupport = 8,
    gmiBusy = 9,
    gmiLoggedIn = 10,
    gmiLoggingIn = 11,
    gmiResolving = 12,
    gmiResolved = 13,
};

enum GetMailError {
    gmeNone = 0,
    gmeWinsockNotInitialized = 1,
    gmeNetworkDown = 2,
    gmeAddressInvalid = 3,
    gmeComponentError = 4,
    gmeGeneralWinsockError = 5,
    gmeConnectionAborted = 6,
    gmeConnectionReset = 7,
    gmeTimeout = 8,
    gmeOutOfSockets = 9,
    gmeNetworkUnreachable = 10,
    gmeAddressNotAvailable = 11,
    gmeConnectionRefused = 12,
    gmeUnexpectedResponse = 13,
    gmeCancelled = 14,
    gmeUnknownError = 15,
    gmeAddressResolution = 16,
    gmePrematureDisconnect = 17,
    gmeHostUnreachable = 18,
    gmeAccessDenied = 19,
};

// What the owner decides once a message's header block is in.
enum class GetMailHeaderDecision { Retrieve, Skip, Delete };
// What the owner decides once a message is delivered.
enum class GetMailMessageDecision { Keep, Delete };

// The account and the choices of one transfer, given as it starts.
struct GetMailOptions {
    std::string Mail_Server;
    std::uint16_t Mail_Port = 110;
    std::string User_ID;
    std::string User_Password;
    int TimeoutConnect = 0;
    int TimeoutArp = 0;
    // Fetch each header block with TOP first and offer it in OnHeadersLoaded.
    bool Opt_Preview = false;
    // The same, only when the server has no UIDL.
    bool PreviewWithoutUIDL = false;
    // Delete on the server the messages whose identifiers UIDL_List holds
    // already (stored at an earlier check); servers with UIDL only.
    bool Opt_DeleteKnown = false;
    // Messages handed over between two commits (OnCommitGroup).
    int Commit_Group_Size = TransportLimits::kCommitGroupMessages;
    // A group is committed after the message that ends this long since the last commit.
    std::chrono::milliseconds Commit_Group_Time = TransportLimits::kCommitGroupTime;
};

class GetMail : public QObject {
    Q_OBJECT
public:
    // socket: the connection to use; a TStarSocket when none is given.
    explicit GetMail(QObject* parent = nullptr, std::unique_ptr<MailSocket> socket = nullptr);
    ~GetMail() override;

    // Starts a transfer of the account in options.
    void Start(GetMailOptions options);
    // The account and choices of the current (or last) transfer.
    const GetMailOptions& Options() const { return options_; }
    // The messages' header blocks are fetched first (TOP) in this transfer.
    bool Previewing() const { return preview_; }

    // Writing Get_Mail starts a transfer with the options last given, Cancel_GetMail cancels; reading gives None.
    TGetMailAction Mail_Action() const { return TGetMailAction::None; }
    void SetMail_Action(TGetMailAction action);
    // After the messages asked for (the current one, or a pipelined window), QUIT; before retrieval, cancel.
    void Stop();
    // Commits the messages handed over since the last commit: OnCommitGroup
    // records them, and only then are their deletions sent. Runs by itself
    // after every group and at every end of a transfer; an owner that drops
    // the transfer calls it (the deletions are then left to the next check).
    void CommitGroup();
    // Messages handed over since the last commit.
    int GroupedMessages() const { return static_cast<int>(group_.size()); }
    // The owner lost these messages of the open group (their places in it,
    // from 0, as GroupedMessages told when each was handed over): they are
    // neither recorded nor deleted, so the next check fetches them again.
    void DropFromGroup(const std::vector<int>& positions);

    std::string Version() const { return "GetMail 1.3.13"; }
    void SetVersion(const std::string& v) { writtenVersion_ = v; }
    // The socket layer needs no start-up here; kept for the owners that set it.
    bool WinsockStarted() const { return true; }
    void SetWinsockStarted(bool) {}

    std::function<void(GetMail*, GetMailInfo, const std::string&)> OnMailInfo;
    std::function<void(GetMail*, GetMailError, const std::string&)> OnMailError;
    std::function<void(GetMail*)> OnDone;
    // A message is delivered: keep it on the server or delete it (after its group is committed).
    std::function<GetMailMessageDecision(GetMail*)> OnMessageLoaded;
    // A message's header block is in (preview): retrieve the message, skip it or delete it unread.
    std::function<GetMailHeaderDecision(GetMail*)> OnHeadersLoaded;
    std::function<void(GetMail*, TMIMEAttachment*)> OnAttachmentGetLocation;
    std::function<void(GetMail*, TMIMEAttachment*)> OnAttachmentStored;
    std::function<void(GetMail*, const std::string&)> OnMessageData;
    // A message that cannot be taken (reason given) stays on the server and is
    // not delivered; the fields of its header are filled. The transfer goes on.
    std::function<void(GetMail*, const std::string& reason)> OnMessageRefused;
    // Makes the group durable: its messages are stored; record their
    // identifiers (those not empty) so that they are never fetched again.
    // An exception stops the transfer before anything of the group is deleted.
    std::function<void(GetMail*, const std::vector<std::string>&)> OnCommitGroup;

    // Fields of the current message.
    std::string Msg_From, Msg_To, Msg_Subject, Msg_Date, Msg_UIDL;
    long Msg_Size = 0;
    std::vector<std::string> Msg_Text;
    // Identifiers of the messages already fetched; a fetched message's joins
    // once its group is committed.
    std::vector<std::string> UIDL_List;
    // Identifiers of messages left on the server because they cannot be
    // taken: skipped like fetched ones, a refused message's added, and those
    // no longer listed by the server dropped.
    std::vector<std::string> RefusedIdentifiers;
    // The dialogue reached its orderly end.
    bool Transfer_OK = false;

    // How long the server may stay silent, for each reply and inside a message.
    void SetReplyAllowance(std::chrono::milliseconds allowance) { replyAllowance_ = allowance; }
    // Bytes a message may have on the wire before the session ends; tests set less.
    void SetMessageByteLimit(std::int64_t bytes) { messageByteLimit_ = bytes; }

    bool Busy() const { return transfer_.Busy(); }
    GetMailError LastMailError() const { return lastMailError_; }
    int DialogueState() const;

private:
    enum class Phase { Login, Retrieve };
    // The steps of each phase, numbered as DialogueState() reports them.
    enum class LoginStep {
        Greeting = 0,
        UserSent = 1,
        PassSent = 2,
        UidlSent = 3, // and reading the listing
        StatSent = 4,
        QuitAfterStat = 5,
        CapaSent = 6, // and reading the capabilities
        Failed = 100,
        QuitAfterListing = 999,
    };
    enum class RetrieveStep {
        Start = 0,
        RetrSent = 1,
        Body = 2,
        DeleSent = 3,
        QuitSent = 4,
        TopSent = 5,
        Header = 6,
        Failed = 100,
        Finished = 999,
    };
    void StartTransfer();
    void Abort();
    void ReportError(GetMailError code, const std::string& text);
    void Info(GetMailInfo info, const std::string& text = {});

    void Connected(const std::string& dotted);
    void Closed(int error);
    void HandleLine(std::string_view line);

    void SendLine(const std::string& line);
    // Reports a command line and adds it to batch, to be written with the others.
    void AddCommand(std::string& batch, const std::string& line);
    void Write(const std::string& batch);
    void CapabilityLine(std::string_view line);
    void SendUser();
    void LoginLine(std::string_view line);
    void ListingLine(std::string_view line);
    void EndOfListing();
    void BeginRetrieval();
    bool NextMessage();
    bool TakeListed(int& number, std::string& uid);
    void NextOrQuit();
    void SendFetch();
    void RetrieveLine(std::string_view line);
    void BodyLine(std::string_view line);
    void MessageDone();
    void HeadersDone();
    void ClearMessage();
    void UnexpectedResponse(std::string_view line);
    // A line that is not a status where one was due.
    void ProtocolError(std::string_view line);
    // Ends the session without QUIT, telling why.
    void EndSession(const std::string& why);
    // The replies are out of step with the commands: the session ends and
    // what it recorded is taken back.
    void OutOfStep(const std::string& why);
    // The server would not give the current message: it is refused.
    void ServerRefused(std::string_view line);
    // False, and the session ended, once the current message passes its byte limit.
    bool SizeFits();
    // UIDL_List becomes the listed identifiers that are known and not refused.
    void KeepListedIdentifiers();
    void CaptureHeader(std::string_view line);
    void EndCapture();
    void AddText(std::string_view text);
    bool TextFits(std::size_t bytes);
    void RecordIdentifier(const std::string& uid);
    bool GroupIsDue() const;
    void Refuse(std::string reason);
    void MessageRefused();
    // The current message's identifier joins the refused ones (once), so
    // later checks skip the message instead of meeting it again.
    void RefuseCurrentIdentifier();
    void JoinGroup(const std::string& uid);
    void CommitAndDelete();
    void SendNextDelete();
    // The pipelined road: the reply at the front ended; fill the window again.
    void ReplyEnded();
    void SendWindow();
    bool WindowHasRoom() const;
    void ReadFront();
    // Counts the size a RETR reply tells.
    void CountToldSize(const std::string& digits);

    MailTransfer transfer_;
    MimeReader reader_;
    GetMailOptions options_;
    bool preview_ = false;
    // The decisions for the current message: delete it, do not retrieve it.
    bool deleteCurrent_ = false;
    bool skipCurrent_ = false;
    std::string writtenVersion_;

    bool retrieving_ = false;
    bool stopRequested_ = false;
    bool uidlMode_ = false;
    bool textOverflow_ = false;
    bool lineContinues_ = false; // the line handled is the rest of a split one
    // Why the current message cannot be taken; its lines are read and dropped.
    std::string refusal_;
    std::chrono::milliseconds replyAllowance_ = TransportLimits::kPop3ReplyAllowance;
    // Bytes and lines of the capability or UIDL listing read so far.
    std::size_t listingBytes_ = 0;
    std::size_t listingLines_ = 0;
    // The UIDL reply's status has come; its listing lines follow.
    bool uidlListing_ = false;
    std::unordered_set<int> listedNumbers_;
    std::unordered_set<std::string> listedUids_;
    std::int64_t messageByteLimit_ = TransportLimits::kMaxMessageBytes;
    // Lines of the current RETR reply.
    std::size_t bodyLines_ = 0;
    GetMailError lastMailError_ = gmeNone;
    Phase phase_ = Phase::Login;
    LoginStep login_ = LoginStep::Greeting;
    RetrieveStep retrieve_ = RetrieveStep::Start;
    int messageCount_ = 0;
    int currentMessage_ = 0;
    std::size_t textBytes_ = 0;
    // Lines of earlier messages whose room the next lines take, at most kSpareLines.
    static constexpr std::size_t kSpareLines = 4096;
    std::vector<std::string> spareLines_;
    // The captured field whose folded lines may follow, and its raw value so far.
    std::string GetMail::*capturing_ = nullptr;
    std::string capturedValue_;
    std::string currentUid_;
    std::vector<std::string> serverLines_;
    std::vector<std::string> serverUIDLs_;
    std::vector<std::string> toFetch_;
    std::size_t toFetchNext_ = 0;
    std::unordered_set<std::string> knownUIDLs_;
    std::unordered_set<std::string> refusedUIDLs_;
    // A message handed over since the last commit: its identifier (empty:
    // none to record) and its number to delete (0: kept).
    struct GroupEntry {
        std::string uid;
        int deleteNumber = 0;
        // Stored as it is, but neither recorded nor deleted.
        void Forget()
        {
            uid.clear();
            deleteNumber = 0;
        }
    };
    std::vector<GroupEntry> group_;
    // Identifiers this session recorded.
    std::vector<std::string> sessionRecorded_;
    std::chrono::steady_clock::time_point groupOpened_;
    // Committed deletions still to be sent: one DELE at a time, or all in one write when pipelined.
    std::vector<int> deletesToSend_;
    std::size_t deletesSent_ = 0;

    // The server listed PIPELINING in its capabilities.
    bool serverPipelines_ = false;
    bool capabilityListing_ = false;
    // This retrieval writes ahead (UIDL mode without preview on such a server).
    bool pipelined_ = false;
    // A command written whose reply is still to come, in the order written.
    struct Outstanding {
        bool retrieve = false; // RETR, else DELE
        int number = 0;
        std::string uid;
    };
    std::deque<Outstanding> outstanding_;
    std::size_t outstandingRetrieves_ = 0;
    // Sizes told by the RETR replies so far: their mean bounds the window's bytes.
    std::uint64_t toldBytes_ = 0;
    std::uint64_t toldMessages_ = 0;
};
