#include "client/core/SendQueueRun.h"

#include "client/core/OutgoingLayout.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "transport/MailDate.h"

#include <QDateTime>
#include <exception>
#include <utility>

namespace {
SendingBox Box(SendingBox::Kind kind, std::string text) { return {kind, std::move(text), {}}; }
} // namespace

SendQueueRun::SendQueueRun(SendQueueHost& host, TNMailBox& box, TAttachmentManager& attachments,
                           const TSettingsVariables& settings)
    : SendingRun(host), box_(box), attachments_(attachments), settings_(settings)
{
}

void SendQueueRun::Start()
{
    Begin([this] { SendFirst(); });
}

void SendQueueRun::SendFirst()
{
    if (finished_)
        return;
    if (stopped_)
        return Finish(RunOutcome::Failed("Stopped"));
    queue_.emplace(box_, attachments_, settings_);
    queue_->OnAttachmentFailed = [this](std::int32_t) {
        host_.ShowBox(Box(SendingBox::Kind::Message, "Error adding attachment"));
    };
    if (!queue_->HasMessages())
        host_.ShowBox(Box(SendingBox::Kind::Information, "There are no pending messages to send"));
    NextMessage();
}

void SendQueueRun::NextMessage()
{
    if (finished_)
        return;
    if (!queue_->HasMessages())
        return AfterSending();
    MessageSend& send = NewSend(settings_.SMTP.Server, settings_.SMTP.Port);
    if (queue_->PrepareFirst(send.Mail(), FormatMailDateText(QDateTime::currentDateTime())) !=
        SendQueue::Prepared::Ready) {
        host_.ShowBox(Box(SendingBox::Kind::Message, kQueueFailed));
        return Finish(RunOutcome::Failed(kQueueFailed));
    }
    if (Ending())
        return Finish(RunOutcome::Failed("The program is ending"));
    send.OnAccepted = [this] { queue_->MoveSent(); };
    StartSend([this](bool sent) { AfterMessage(sent); });
}

void SendQueueRun::AfterMessage(bool sent)
{
    if (finished_)
        return;
    if (!sent) {
        if (!Ending())
            host_.ShowBox(Box(SendingBox::Kind::Message, kQueueFailed));
        return Finish(RunOutcome::Failed(kQueueFailed));
    }
    try {
        send_->FinishAccepted();
    } catch (const std::exception& e) {
        // It went out: say so, and stop before the next one meets the same store.
        std::string text = "The message was sent, but it could not be moved to the mailbox '" +
                           box_.MailBoxTitle(OutgoingLayout::kSentMailbox) + "'.";
        if (queue_->SentStillQueued())
            text += " It is still in the mailbox '" + box_.MailBoxTitle(OutgoingLayout::kPendingMailbox) +
                    "': remove it from there, or it is sent again.";
        text += "\r\r" + std::string(e.what());
        host_.ShowBox(Box(SendingBox::Kind::Fault, text));
        return Finish(RunOutcome::Failed(text));
    }
    if (Ending())
        return Finish(RunOutcome::Failed("The program is ending"));
    NextMessage();
}

void SendQueueRun::AfterSending()
{
    auto hangUp = [this] {
        host_.HangUp();
        Finish(RunOutcome::Done());
    };
    if (settings_.AdvOptions.CheckWhenSending && !Ending())
        host_.CheckMail(hangUp);
    else
        hangUp();
}
