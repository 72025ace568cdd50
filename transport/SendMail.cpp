#include "transport/SendMail.h"

#include "transport/HeaderLines.h"
#include "transport/MailAddress.h"
#include "transport/TransportLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name fit for HELO: a fully qualified domain of letters, digits and "-"
// (RFC 5321 4.1.1.1, 4.1.2). A bare host name is refused by servers that
// check (Postfix's reject_non_fqdn_helo_hostname).
bool IsQualifiedDomainName(const std::string& name)
{
    if (name.empty() || name.front() == '.' || name.back() == '.' || name.find('.') == std::string::npos ||
        name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

std::string OpenProblem(const std::string& path)
{
    // A pipe, a device or a folder is refused before it is opened: opening a
    // pipe blocks until someone writes to it.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    // Non-blocking in case the name was swapped for a pipe since.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? std::string() : std::string("not a regular file");
}

// Every line of the reply: a refusal's reason often goes on over the lines
// of a multi-line reply.
std::string ReplyText(const SmtpReply& reply)
{
    std::string text = reply.Lines.front();
    for (std::size_t i = 1; i < reply.Lines.size(); ++i)
        text += "\r" + reply.Lines[i];
    return text;
}

std::string UnexpectedText(const SmtpReply& reply) { return "Unexpected response: " + ReplyText(reply); }

// A blank between the words of an address, outside a quoted local part:
// "a@x b@y" is two addresses, and a server answers RCPT TO:<a@x b@y> with a
// syntax error (RFC 5321 4.1.2). A lone blank stands for a name without an
// address, which the server refuses on its own while the others go on.
bool HasBlankInside(const std::string& address)
{
    const auto first = address.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const auto last = address.find_last_not_of(" \t");
    bool quoted = false;
    for (std::size_t i = first; i < last; ++i) {
        if (address[i] == '"')
            quoted = !quoted;
        else if (!quoted && (address[i] == ' ' || address[i] == '\t'))
            return true;
    }
    return false;
}

} // namespace

SendMail::SendMail(QObject* parent, std::unique_ptr<MailSocket> socket)
    : QObject(parent), transfer_(this, std::move(socket), LineReader::Overlong::Fail, smeHostUnreachable)
{
    transfer_.On.Resolving = [this](const std::string& host) { Info(smiResolving, host); };
    transfer_.On.Resolved = [this](const std::string& dotted) { Info(smiResolved, dotted); };
    transfer_.On.Connected = [this](const std::string& dotted) { Connected(dotted); };
    transfer_.On.Line = [this](std::string_view line) { ReplyLine(line); };
    transfer_.On.LineTooLong = [this] {
        ReportError(smeUnexpectedResponse, "Unexpected response: a line longer than " +
                                               std::to_string(TransportLimits::kMaxLineLength) + " bytes");
    };
    transfer_.On.Closed = [this](int error) { Closed(error); };
    transfer_.On.TimedOut = [this] {
        // The message is delivered: a QUIT never answered is no failure.
        if (phase_ == Phase::Quit)
            return Finish();
        ReportError(smeTimeout, "Connection timed out");
    };
    transfer_.On.SendQueueLow = [this] { Pump(); };
    transfer_.On.SocketError = [this](int code, const std::string& text) {
        ReportError(static_cast<SendMailError>(code), text);
    };
    transfer_.On.Done = [this] {
        if (OnDone)
            OnDone(this);
    };
}

SendMail::~SendMail() { transfer_.Socket().Close(); }

void SendMail::SplitRecipient(const std::string& entry, std::string& address, std::string& name)
{
    std::size_t bar = entry.find('|');
    address = entry.substr(0, bar);
    name = bar == std::string::npos ? std::string() : entry.substr(bar + 1, 999);
}

void SendMail::AddAttachment(const TSendAttachment& attachment)
{
    std::size_t n = Attachments.size() + 1;
    if (n > kAttachmentSlots)
        return;
    slots_[n - 1] = std::make_unique<TSendAttachment>(attachment);
    Attachments.push_back(attachment.FilePath);
}

void SendMail::ClearAttachments()
{
    for (auto& s : slots_)
        s.reset();
    Attachments.clear();
}

const TSendAttachment* SendMail::AttachmentSlot(std::size_t n) const
{
    return n >= 1 && n <= kAttachmentSlots ? slots_[n - 1].get() : nullptr;
}

void SendMail::Info(SendMailInfo info, const std::string& text)
{
    if (OnMailInfo)
        OnMailInfo(this, info, text);
}

void SendMail::SetAction(TMailAction action)
{
    if (action == TMailAction::Send_Mail)
        StartSending();
    else if (action == TMailAction::Cancel_SendMail)
        Abort();
}

void SendMail::Abort()
{
    if (transfer_.Stopped())
        return;
    ForgetRecipients();
    writing_ = false;
    writer_.reset();
    // Closing in the middle of the data makes the server drop the message.
    transfer_.Halt();
    transfer_.PostDone();
}

void SendMail::ForgetRecipients()
{
    TO_Address.clear();
    TO_Name.clear();
    ListTo.clear();
    Listcc.clear();
    ListBcc.clear();
}

void SendMail::ReportError(SendMailError code, const std::string& text)
{
    if (OnMailError)
        OnMailError(this, code, text);
    Abort();
}

bool SendMail::ValidBeforeConnecting()
{
    std::vector<std::string> addresses = {FROM_Address, EnvelopeFrom};
    addresses.insert(addresses.end(), recipients_.begin(), recipients_.end());
    for (const std::string& a : addresses) {
        // A line break in an address would smuggle commands to the server.
        if (HasLineBreakOrNul(a)) {
            ReportError(smeComponentError, "The address \"" + a + "\" holds a line break or NUL byte");
            return false;
        }
        if (HasBlankInside(a)) {
            ReportError(smeComponentError,
                        "The address \"" + a + "\" holds a blank: separate two addresses with a comma");
            return false;
        }
        if (!AsciiAddress(a)) {
            ReportError(smeComponentError, "The address \"" + a +
                                               "\" holds letters outside ASCII before the @, which mail servers "
                                               "take only from programs that speak SMTPUTF8");
            return false;
        }
    }
    // Every attachment must be there: a message is never sent without one.
    for (const std::string& path : Attachments) {
        std::string problem = OpenProblem(path);
        if (!problem.empty()) {
            Info(smiAttachmentFailed, path);
            ReportError(smeComponentError, "Cannot open attachment " + path + ": " + problem);
            return false;
        }
    }
    return true;
}

void SendMail::StartSending()
{
    if (!transfer_.Begin()) {
        Info(smiBusy);
        return;
    }
    Transfer_OK = false;
    writing_ = false;
    RejectedRecipients.clear();
    std::size_t headTo = 0, headCc = 0, headBcc = 0;
    if (!TO_Address.empty()) {
        ListTo.insert(ListTo.begin(), TO_Address + "|" + TO_Name);
        headTo = 1;
    } else {
        if (!ListTo.empty()) {
            SplitRecipient(ListTo.front(), TO_Address, TO_Name);
            headTo = 1;
        }
        if (TO_Address.empty() && !Listcc.empty()) {
            SplitRecipient(Listcc.front(), TO_Address, TO_Name);
            headCc = 1;
        }
        if (TO_Address.empty() && !ListBcc.empty()) {
            SplitRecipient(ListBcc.front(), TO_Address, TO_Name);
            headBcc = 1;
        }
    }
    if (TO_Address.empty()) {
        ReportError(smeNoRecipients, "Mail Destination Error");
        return;
    }
    // The order of RCPT TO: the first recipient, then the rest of To, cc, Bcc.
    recipients_ = {TO_Address};
    std::string address, name;
    for (auto [list, head] : {std::pair{&ListTo, headTo}, std::pair{&Listcc, headCc}, std::pair{&ListBcc, headBcc}})
        for (std::size_t i = head; i < list->size(); ++i) {
            SplitRecipient((*list)[i], address, name);
            recipients_.push_back(address);
        }
    nextRecipient_ = 0;
    if (!ValidBeforeConnecting())
        return;
    // A domain in another script goes as its IDNA form: without SMTPUTF8 the
    // envelope is 7-bit (RFC 5321 4.1.2).
    for (std::string& r : recipients_)
        r = AsciiAddress(r).value_or(r);
    replies_.Reset();
    if (transfer_.Socket().IsConnected()) {
        // A connection kept from the last message: go on at MAIL FROM.
        phase_ = Phase::Helo;
        HandleReply(SmtpReply{250, {"250 kept"}});
        return;
    }
    transfer_.Open(SMTP_Server, SMTP_Port, TimeoutArp, TimeoutConnect, ReplyAllowances.Greeting);
}

void SendMail::Connected(const std::string& dotted)
{
    phase_ = Phase::Greeting;
    Info(smiConnected, dotted);
    replies_.Reset();
    Transfer_OK = false;
}

void SendMail::Closed(int error)
{
    // A close that follows an abort or a finished send reports nothing, nor
    // one that answers QUIT.
    if (phase_ == Phase::Finished)
        return;
    if (phase_ == Phase::Quit && error == 0)
        return Finish();
    if (transfer_.CheckSocketError(error))
        return;
    transfer_.MarkStopped();
    writer_.reset();
    Info(smiDisconnected);
    if (!Transfer_OK && OnMailError)
        OnMailError(this, smePrematureDisconnect, "Prematurely Disconnected");
    transfer_.PostDone();
}

void SendMail::ReplyLine(std::string_view line)
{
    // An empty line carries no reply code: some servers send one before the reply.
    if (line.empty())
        return;
    Info(smiReply, std::string(line));
    if (transfer_.Stopped())
        return;
    switch (replies_.Line(line)) {
    case SmtpReplyReader::Result::Incomplete:
        return;
    case SmtpReplyReader::Result::TooLarge:
        ReportError(smeUnexpectedResponse, "Unexpected response: a reply larger than " +
                                               std::to_string(TransportLimits::kMaxReplySize) + " bytes");
        return;
    case SmtpReplyReader::Result::Complete:
        HandleReply(replies_.Reply());
        return;
    }
}

void SendMail::SendLine(const std::string& line)
{
    if (transfer_.Stopped())
        return;
    std::string text = line + "\r\n";
    Info(smiDataSent, text);
    if (!transfer_.Stopped())
        transfer_.Socket().Send(text);
}

std::string SendMail::HeloName() const
{
    std::string name = transfer_.Socket().LocalHostName();
    if (IsQualifiedDomainName(name))
        return name;
    // Without a usable name, the address literal of RFC 5321 4.1.3.
    std::string address = transfer_.Socket().LocalAddress();
    if (address.empty())
        address = "127.0.0.1";
    return address.find(':') != std::string::npos ? "[IPv6:" + address + "]" : "[" + address + "]";
}

void SendMail::Expect(std::chrono::milliseconds allowance)
{
    if (!transfer_.Stopped())
        transfer_.Socket().SetReplyAllowance(allowance);
}

void SendMail::Finish()
{
    phase_ = Phase::Finished;
    transfer_.Halt();
    Info(smiDisconnected);
    transfer_.PostDone();
}

void SendMail::SendRecipient()
{
    currentRecipient_ = recipients_[nextRecipient_++];
    SendLine("RCPT TO:<" + currentRecipient_ + ">");
    if (!transfer_.Stopped())
        Info(smiRecipient, currentRecipient_);
}

void SendMail::HandleReply(const SmtpReply& reply)
{
    if (phase_ == Phase::Finished)
        return;
    if (phase_ == Phase::Quit) {
        // Some servers answer QUIT and never close: close after the reply,
        // whatever it says, as the message is delivered.
        Finish();
        return;
    }
    if (reply.Malformed() || writing_) {
        // A reply in the middle of the data, or one without a code, ends the send.
        ReportError(smeUnexpectedResponse, UnexpectedText(reply));
        return;
    }
    if (!reply.Positive()) {
        if (phase_ != Phase::Rcpt) {
            RefusedAndQuit(reply);
            return;
        }
        RejectedRecipients.push_back({currentRecipient_, ReplyText(reply)});
        Info(smiRecipientRejected, currentRecipient_);
        if (transfer_.Stopped())
            return;
    }
    switch (phase_) {
    case Phase::Greeting:
        Expect(ReplyAllowances.Greeting);
        SendLine("HELO " + HeloName());
        phase_ = Phase::Helo;
        break;
    case Phase::Helo:
        Expect(ReplyAllowances.Mail);
        {
            const std::string& sender = EnvelopeFrom.empty() ? FROM_Address : EnvelopeFrom;
            SendLine("MAIL FROM:<" + AsciiAddress(sender).value_or(sender) + ">");
        }
        phase_ = Phase::Mail;
        break;
    case Phase::Mail:
        phase_ = Phase::Rcpt;
        Expect(ReplyAllowances.Rcpt);
        SendRecipient();
        break;
    case Phase::Rcpt:
        if (nextRecipient_ < recipients_.size()) {
            SendRecipient();
        } else if (RejectedRecipients.size() == recipients_.size()) {
            RefusedAndQuit(reply);
        } else {
            Expect(ReplyAllowances.Data);
            SendLine("DATA");
            phase_ = Phase::Data;
        }
        break;
    case Phase::Data:
        phase_ = Phase::Message;
        Expect(ReplyAllowances.DataBlock);
        StartMessage();
        break;
    case Phase::Message:
        Info(smiMessageAccepted);
        if (transfer_.Stopped())
            return;
        Transfer_OK = true;
        if (KeepConnectionOpen) {
            // Idle until the next message: no reply is awaited.
            Expect(std::chrono::milliseconds(0));
            transfer_.PostDone();
        } else {
            // QUIT goes at once, not after the write-readiness event: the
            // caller files its copy in the events posted at the acceptance.
            transfer_.Socket().OnSendQueueLow = nullptr;
            Quit(ReplyAllowances.Greeting);
        }
        break;
    case Phase::Quit:
    case Phase::Finished:
        break;
    }
}

void SendMail::Quit(std::chrono::milliseconds allowance)
{
    Expect(allowance);
    SendLine("QUIT");
    phase_ = Phase::Quit;
}

void SendMail::RefusedAndQuit(const SmtpReply& reply)
{
    // A refusal is final, but the server is still talking: it is told we
    // go (RFC 5321 4.1.1.10), and the reason goes to the owner.
    if (OnMailError)
        OnMailError(this, smeUnexpectedResponse, UnexpectedText(reply));
    if (transfer_.Stopped())
        return;
    ForgetRecipients();
    Quit(std::min(ReplyAllowances.Greeting, TransportLimits::kSmtpQuitAfterRefusalAllowance));
}

void SendMail::StartMessage()
{
    OutgoingMessage m;
    m.FromName = FROM_Name;
    m.FromAddress = FROM_Address;
    m.To = ListTo;
    m.Cc = Listcc;
    m.Subject = Subject;
    m.Headers = Headers;
    m.Text = MailText;
    for (std::size_t i = 0; i < Attachments.size(); ++i) {
        if (i < kAttachmentSlots && slots_[i]) {
            m.Attachments.push_back(*slots_[i]);
        } else {
            TSendAttachment a;
            a.FilePath = Attachments[i];
            a.Encoding = aeBase64;
            m.Attachments.push_back(a);
        }
    }
    std::string boundary = MimeMessageWriter::NewBoundary();
    for (const std::string& line : MailText)
        while (line.find(boundary) != std::string::npos)
            boundary = MimeMessageWriter::NewBoundary();
    writer_ = std::make_unique<MimeMessageWriter>(std::move(m), boundary);
    writer_->OnInfo = [this](int info, const std::string& text) { Info(static_cast<SendMailInfo>(info), text); };
    if (OnFeedData)
        writer_->OnFeedData = [this] {
            std::string data;
            OnFeedData(this, data);
            return data;
        };
    writer_->OnAttachmentResolved = [this](std::size_t i, const TSendAttachment& a) {
        if (i < kAttachmentSlots && slots_[i])
            *slots_[i] = a;
    };
    stuffer_.Reset();
    writing_ = true;
    Pump();
}

void SendMail::Pump()
{
    // Pieces are made only as the socket takes them, so a large attachment streams.
    if (pumping_ || !writing_ || transfer_.Stopped())
        return;
    pumping_ = true;
    std::string piece;
    while (writing_ && !transfer_.Stopped() &&
           transfer_.Socket().QueuedBytes() < TransportLimits::kSendQueueHighWater) {
        piece.clear();
        if (!writer_->Next(piece)) {
            if (!writer_->Error().empty()) {
                // Never end the data after a failed part: the server must drop it.
                ReportError(smeComponentError, writer_->Error());
                break;
            }
            writing_ = false;
            Expect(ReplyAllowances.DataEnd);
            std::string end = stuffer_.EndOfData();
            Info(smiDataSent, end);
            if (!transfer_.Stopped())
                transfer_.Socket().Send(end);
            break;
        }
        std::string wire = stuffer_.Stuff(piece);
        Info(smiDataSent, wire);
        if (!transfer_.Stopped())
            transfer_.Socket().Send(wire);
    }
    pumping_ = false;
}
