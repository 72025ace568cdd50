#include "client/core/MessageSend.h"

#include "client/ClientLimits.h"
#include "transport/SendMail.h"

#include <QMetaObject>
#include <utility>

MessageSend::MessageSend(MessageSendHost& host, std::string server, std::uint16_t port)
    : host_(host), server_(std::move(server)), port_(port), mail_(std::make_unique<SendMail>())
{
    mail_->setObjectName("SendMail1");
    mail_->SMTP_Port = 25;
    mail_->KeepConnectionOpen = false;
    mail_->TimeoutConnect = 100;
    mail_->TimeoutArp = 80;
    mail_->OnMailInfo = [this](SendMail*, SendMailInfo i, const std::string& s) { MailInfo(i, s); };
    mail_->OnMailError = [this](SendMail*, SendMailError e, const std::string& s) { MailError(e, s); };
    mail_->OnDone = [this](SendMail*) { Done(); };
    replyWait_.setSingleShot(true);
    replyWait_.setInterval(ClientLimits::kDataReplyWaitAtEndMs);
    QObject::connect(&replyWait_, &QTimer::timeout, &posted_, [this] { ReplyWaitOver(); });
}

MessageSend::~MessageSend()
{
    // No event of the component may reach a half-destroyed send.
    mail_->OnMailInfo = nullptr;
    mail_->OnMailError = nullptr;
    mail_->OnDone = nullptr;
}

void MessageSend::Start()
{
    if (started_ || ended_)
        return;
    started_ = true;
    host_.ShowStatus("Connecting to " + server_);
    QMetaObject::invokeMethod(
        &posted_, [this] { Begin(); }, Qt::QueuedConnection);
}

void MessageSend::Begin()
{
    // Stopped before the send began.
    if (ended_)
        return;
    mail_->SMTP_Server = server_;
    mail_->SMTP_Port = port_;
    mail_->SetAction(TMailAction::Send_Mail);
}

void MessageSend::MailInfo(SendMailInfo info, const std::string& addinfo)
{
    const int before = progress_.Position;
    if (const auto text = progress_.Info(info, addinfo))
        host_.ShowStatus(*text);
    if (progress_.Position != before)
        host_.ShowProgress(progress_.Position);
    if (waitingForReply_ && info == smiReply)
        replied_ = true;
    // Posted: the store is not written inside the socket's event.
    if (info == smiMessageAccepted)
        QMetaObject::invokeMethod(
            &posted_,
            [this] {
                RunAccepted();
                // The program is ending: the server's leave is not waited for.
                if (waitingForReply_)
                    Stop();
            },
            Qt::QueuedConnection);
}

void MessageSend::RunAccepted()
{
    if (acceptedRun_ || !OnAccepted || !mail_->Transfer_OK)
        return;
    acceptedRun_ = true;
    try {
        OnAccepted();
    } catch (...) {
        acceptedError_ = std::current_exception();
    }
}

void MessageSend::MailError(SendMailError code, const std::string& text)
{
    // The box waits for the end of the send: a modal box inside a socket
    // event would let the same socket's events run under it.
    if (errorCode_ != smeNone)
        return;
    errorCode_ = code;
    errorText_ = text;
}

void MessageSend::ShowError()
{
    const SendMailError code = std::exchange(errorCode_, smeNone);
    const auto box = SendingStatus::ErrorBoxOf(code);
    if (!box)
        return;
    // A refusal says the server's own reason after the general text; a
    // reply with a refusal's code is no sign of a wrong port, and says only
    // that the server refused and why.
    std::string text = box->Text;
    if (const auto reply = SendingStatus::RefusalReply(code, errorText_))
        text = std::string(SendingStatus::kRefusedText) + "\r\r" + *reply;
    else if ((code == smeUnexpectedResponse || code == smeComponentError) && !errorText_.empty())
        text += "\r\r" + errorText_;
    host_.ShowBox({SendingBox::Kind::Error, text, box->Caption});
}

void MessageSend::ShowRefused()
{
    if (!mail_->Transfer_OK || mail_->RejectedRecipients.empty())
        return;
    // The others have it: the user learns who has not, and why.
    std::string text = "The message" + (mail_->Subject.empty() ? std::string() : " \"" + mail_->Subject + "\"") +
                       " was sent, but the mail server refused ";
    text += mail_->RejectedRecipients.size() == 1 ? "this recipient:" : "these recipients:";
    for (const SendMail::RejectedRecipient& r : mail_->RejectedRecipients)
        text += "\r\r" + r.Address + "\r" + r.Reply;
    host_.ShowBox({SendingBox::Kind::Message, text, {}});
}

void MessageSend::Done()
{
    if (ended_)
        return;
    // The connection went before any reply to the end of the data.
    if (waitingForReply_ && !replied_ && !mail_->Transfer_OK)
        unanswered_ = true;
    ShowError();
    ShowRefused();
    // A Stop while the box was open has ended it.
    if (!ended_)
        End(mail_->Transfer_OK);
}

void MessageSend::Stop()
{
    if (ended_)
        return;
    // Stopped after the server took the message (while it quits): it was sent,
    // and must not be sent again.
    const bool accepted = mail_->Transfer_OK;
    mail_->SetAction(TMailAction::Cancel_SendMail);
    mail_->SetWinsockStarted(false);
    End(accepted);
}

void MessageSend::StopForProgramEnd()
{
    if (ended_ || waitingForReply_)
        return;
    if (mail_->Transfer_OK || !mail_->AwaitingDataReply())
        return Stop();
    waitingForReply_ = true;
    replyWait_.start();
}

void MessageSend::ReplyWaitOver()
{
    if (ended_ || mail_->Transfer_OK)
        return;
    // A refusal that came in the wait is an answer: the send is only
    // waiting for the answer to its QUIT.
    unanswered_ = mail_->AwaitingDataReply();
    Stop();
}

void MessageSend::End(bool sent)
{
    ended_ = true;
    replyWait_.stop();
    // Posted ahead of whatever OnEnded posts, so the caller goes on with the
    // copy stored; a no-op when the step posted at the acceptance has run.
    if (sent && !acceptedRun_)
        QMetaObject::invokeMethod(
            &posted_, [this] { RunAccepted(); }, Qt::QueuedConnection);
    if (OnEnded)
        OnEnded(sent);
}
