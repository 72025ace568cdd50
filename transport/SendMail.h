#pragma once
// Delivers one message to an SMTP server (RFC 5321): greeting, HELO,
// MAIL FROM, one RCPT TO per recipient, DATA, the message, QUIT. The dialogue
// is fed complete replies by its socket; the message is written by
// MimeMessageWriter as the socket takes it.

#include "transport/DotStuffer.h"
#include "transport/MailSocket.h"
#include "transport/MailTransfer.h"
#include "transport/MimeMessageWriter.h"
#include "transport/SendMailCodes.h"
#include "transport/SmtpReplyReader.h"
#include "store/records/TSendAttachment.h"
#include "transport/TransportLimits.h"

#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TMailAction { None = 0, Send_Mail = 1, Cancel_SendMail = 2 };

// How long the server may stay silent in each step of the dialogue.
struct SmtpReplyAllowances {
    std::chrono::milliseconds Greeting = TransportLimits::kSmtpGreetingAllowance; // also HELO and QUIT
    std::chrono::milliseconds Mail = TransportLimits::kSmtpMailAllowance;
    std::chrono::milliseconds Rcpt = TransportLimits::kSmtpRcptAllowance;
    std::chrono::milliseconds Data = TransportLimits::kSmtpDataAllowance;
    std::chrono::milliseconds DataBlock = TransportLimits::kSmtpDataBlockAllowance;
    std::chrono::milliseconds DataEnd = TransportLimits::kSmtpDataEndAllowance;
};

class SendMail : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kAttachmentSlots = 256;

    explicit SendMail(QObject* parent = nullptr, std::unique_ptr<MailSocket> socket = nullptr);
    ~SendMail() override;

    std::string SMTP_Server;
    std::uint16_t SMTP_Port = 25;
    std::string FROM_Name;
    std::string FROM_Address;
    // The reverse path of MAIL FROM (RFC 5321 4.1.1.2) when it is not
    // FROM_Address: a redirect keeps the original From line but is sent by the user.
    std::string EnvelopeFrom;
    std::string TO_Name;
    std::string TO_Address;
    std::string Subject;
    std::vector<std::string> MailText;
    std::vector<std::string> ListTo;
    std::vector<std::string> Listcc;
    std::vector<std::string> ListBcc;
    // File path of each attachment, in part order; line n belongs to slot n.
    std::vector<std::string> Attachments;
    // Extra header lines "Name: value".
    std::vector<std::string> Headers;
    // After an accepted message, keep the connection for the next one.
    bool KeepConnectionOpen = false;
    int TimeoutConnect = 0;
    int TimeoutArp = 0;
    // The silences allowed once connected; the connect allowance times only the connect.
    SmtpReplyAllowances ReplyAllowances;

    // Writing Send_Mail starts a send, Cancel_SendMail cancels; reading gives None.
    TMailAction Action() const { return TMailAction::None; }
    void SetAction(TMailAction action);
    // The socket layer needs no start-up here; kept for the owners that set it.
    bool WinsockStarted() const { return true; }
    void SetWinsockStarted(bool) {}
    std::string Version() const { return "SendMail 2.30"; }
    void SetVersion(const std::string& v) { writtenVersion_ = v; }

    std::function<void(SendMail*, SendMailInfo, const std::string&)> OnMailInfo;
    std::function<void(SendMail*, SendMailError, const std::string&)> OnMailError;
    // Asks the owner for more message text; an empty data ends the asking.
    std::function<void(SendMail*, std::string& data)> OnFeedData;
    std::function<void(SendMail*)> OnDone;

    // The server accepted the message.
    bool Transfer_OK = false;
    // A recipient the server refused, and its reply (the lines joined by "\r").
    struct RejectedRecipient {
        std::string Address;
        std::string Reply;
        bool operator==(const RejectedRecipient&) const = default;
    };
    // The recipients the server refused in this send, in the order sent.
    std::vector<RejectedRecipient> RejectedRecipients;

    // Adds a copy of attachment and its path as the next line of Attachments
    // (nothing past 256 attachments).
    void AddAttachment(const TSendAttachment& attachment);
    void ClearAttachments();
    // A held descriptor (slot 1 to 256), or null.
    const TSendAttachment* AttachmentSlot(std::size_t n) const;
    bool Busy() const { return transfer_.Busy(); }
    // The end of the data has been handed to the socket and its reply is awaited:
    // the server may take the message from here on.
    bool AwaitingDataReply() const { return phase_ == Phase::Message && writer_ && !writing_ && !transfer_.Stopped(); }

    // Splits "address|name" at its first "|"; without one it is all address.
    static void SplitRecipient(const std::string& entry, std::string& address, std::string& name);

private:
    enum class Phase { Greeting, Helo, Mail, Rcpt, Data, Message, Quit, Finished };
    void StartSending();
    bool ValidBeforeConnecting();
    void Abort();
    void ForgetRecipients();
    void Quit(std::chrono::milliseconds allowance);
    // A final refusal: the owner is told, and QUIT follows.
    void RefusedAndQuit(const SmtpReply& reply);
    void ReportError(SendMailError code, const std::string& text);
    void Info(SendMailInfo info, const std::string& text = {});

    void Connected(const std::string& dotted);
    void Closed(int error);
    void ReplyLine(std::string_view line);
    void HandleReply(const SmtpReply& reply);
    void SendLine(const std::string& line);
    void Expect(std::chrono::milliseconds allowance);
    void Finish();
    void SendRecipient();
    void StartMessage();
    void Pump();
    std::string HeloName() const;

    MailTransfer transfer_;
    SmtpReplyReader replies_;
    DotStuffer stuffer_;
    std::unique_ptr<MimeMessageWriter> writer_;
    std::array<std::unique_ptr<TSendAttachment>, kAttachmentSlots> slots_;
    std::string writtenVersion_;
    bool writing_ = false;
    bool pumping_ = false;
    Phase phase_ = Phase::Finished;
    std::vector<std::string> recipients_;
    std::size_t nextRecipient_ = 0;
    std::string currentRecipient_;
};
