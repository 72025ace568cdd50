#pragma once
// One message through the SMTP component, as the sending dialog shows it:
// the status texts and the bar, the box of the first error or of the
// recipients the server refused once the send has ended, and Stop. What the
// caller stores once the server has accepted the message runs while the
// server is still taking leave, so a kill in that wait does not leave a sent
// message looking unsent; the caller only reads afterwards whether it failed.

#include "client/core/SendingStatus.h"
#include "transport/SendMailCodes.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class SendMail;

// A box the sending asks for, shown as the message service shows its kinds.
struct SendingBox {
    enum class Kind {
        Message,     // an information box with OK
        Information, // the same, asked with its type
        Error,       // an error box with its own caption
        Fault,       // the box of an exception
    };
    Kind Type = Kind::Message;
    std::string Text;
    std::string Caption;
    bool operator==(const SendingBox&) const = default;
};

// What shows one message's send: the sending dialog in the client.
class MessageSendHost {
public:
    virtual ~MessageSendHost() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    // The bar's position, 0 to SendingStatus::kBarMax.
    virtual void ShowProgress(int position) = 0;
    virtual void ShowBox(const SendingBox& box) = 0;
};

// What a run that sends asks of the window that runs it; the MessageSendHost
// part shows the message going out.
class SendingRunHost : public MessageSendHost {
public:
    // The dial before the transfer, when one is to be made; then runs once it has ended.
    virtual void Dial(std::function<void()> then) = 0;
    // A message is about to go out: its view shows from now on.
    virtual void MessageStarting() = 0;
    // Its send has ended (sent or not): the view closes, and then runs once it has gone.
    virtual void MessageEnded(bool sent, std::function<void()> then) = 0;
    // The mail check after sending; then runs once it has ended.
    virtual void CheckMail(std::function<void()> then) = 0;
    virtual void HangUp() = 0;
    // The program is ending: no further message, box or check.
    virtual bool Ending() const = 0;
    // What to do with a queued message whose send the program's end cut off
    // before the server answered its end of data: it may have been delivered.
    enum class Unanswered { SendAgain, MoveToSent, Keep };
    // Asks it with text; answer runs once it is given.
    virtual void AskUnanswered(const std::string& text, std::function<void(Unanswered)> answer) = 0;
};

class MessageSend {
public:
    MessageSend(MessageSendHost& host, std::string server, std::uint16_t port);
    ~MessageSend();
    MessageSend(const MessageSend&) = delete;
    MessageSend& operator=(const MessageSend&) = delete;

    // The component, for the caller to fill before Start.
    SendMail& Mail() { return *mail_; }

    // Says "Connecting to" the server, and sends once the events waiting
    // (the dialog's first paint) have run.
    void Start();
    // As the Stop button: the send is cancelled; a message the server has
    // already accepted counts as sent.
    void Stop();
    // As Stop, when the program ends: once the end of the data has gone to
    // the server, the send waits up to a bounded few seconds for its reply and
    // ends as the reply says, so a message that went out is not taken for one
    // that did not; without a reply it ends not sent and Unanswered.
    void StopForProgramEnd();
    // Started and not ended.
    bool Running() const { return started_ && !ended_; }
    // Ended by the program's end after the end of the data went out, before any reply.
    bool Unanswered() const { return unanswered_; }

    // Runs once the server has accepted the message, posted out of the socket's
    // event; on a sent end it has run before any step OnEnded posts.
    std::function<void()> OnAccepted;
    // The send has ended, once; sent when the server accepted the message.
    std::function<void(bool sent)> OnEnded;
    // Once the send has ended sent: throws what OnAccepted threw, if it did.
    void RaiseAcceptedFailure() const
    {
        if (acceptedError_)
            std::rethrow_exception(acceptedError_);
    }

private:
    void Begin();
    void MailInfo(SendMailInfo info, const std::string& addinfo);
    void MailError(SendMailError code, const std::string& text);
    void Done();
    void ShowError();
    // The recipients the server refused of a message it took.
    void ShowRefused();
    void RunAccepted();
    void ReplyWaitOver();
    void End(bool sent);

    MessageSendHost& host_;
    std::string server_;
    std::uint16_t port_;
    std::unique_ptr<SendMail> mail_;
    SendingStatus progress_;
    bool started_ = false;
    bool ended_ = false;
    // The first error of the send, shown once the transfer has ended.
    SendMailError errorCode_ = smeNone;
    std::string errorText_;
    bool acceptedRun_ = false;
    std::exception_ptr acceptedError_;
    // The program's end waits for the reply to the end of the data.
    QTimer replyWait_;
    bool waitingForReply_ = false;
    bool replied_ = false;
    bool unanswered_ = false;
    // Posted steps go with this object.
    QObject posted_;
};
