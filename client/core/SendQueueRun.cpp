/*
 * Sends the pending mailbox one message at a time. SendFirst makes a fresh SendQueue and
 * NextMessage prepares the first pending message into a new MessageSend. A message already sent is
 * only moved, an unanswered one waits for the user, and one that is not Ready fails the run. A
 * Ready one is sent and moved once the server accepts it, and AfterMessage goes back to
 * NextMessage through MoveThenNext. When the queue is empty, AfterSending checks mail when set,
 * hangs up and finishes as done. Each step first checks finished_, since answers and events can
 * come after the run ended.
 */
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

SendQueueRun::SendQueueRun(SendingRunHost& host, TNMailBox& box, TAttachmentManager& attachments,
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
        return Finish(RunOutcome::StoppedShort("Stopped"));
    // Each run builds its own queue, so the state of an earlier run's prepared message is not
    // carried over.
    queue_.emplace(box_, attachments_, settings_);
    queue_->OnAttachmentFailed = [this](std::int32_t) {
        host_.ShowBox(Box(SendingBox::Kind::Message, "Error adding attachment"));
    };
    // An empty queue is only reported: NextMessage then goes on to AfterSending, so the check and
    // the hang-up still happen.
    if (!queue_->HasMessages())
        host_.ShowBox(Box(SendingBox::Kind::Information, "There are no pending messages to send"));
    NextMessage();
}

void SendQueueRun::NextMessage(bool resend)
{
    if (finished_)
        return;
    if (!queue_->HasMessages())
        return AfterSending();
    // Made before PrepareFirst so that its mail gets the fields; for a message that is only moved
    // or asked about it is never started.
    MessageSend& send = NewSend(settings_.SMTP.Server, settings_.SMTP.Port);
    const SendQueue::Prepared prepared = queue_->PrepareFirst(
        send.Mail(), OutgoingLayout::DateText(settings_, QDateTime::currentDateTime()), resend);
    if (prepared == SendQueue::Prepared::AlreadySent)
        return MoveAlreadySent();
    if (prepared == SendQueue::Prepared::Unanswered)
        return AskUnanswered();
    // NoHeaderEnd ends the run rather than skipping, since the same message would stay first and
    // be met again.
    if (prepared != SendQueue::Prepared::Ready) {
        host_.ShowBox(Box(SendingBox::Kind::Message, kQueueFailed));
        return Finish(RunOutcome::Failed(kQueueFailed));
    }
    // Checked after preparing: a message stopped here stays in the pending mailbox, unsent.
    if (Ending())
        return Finish(RunOutcome::StoppedShort("The program is ending"));
    // The move runs on acceptance; a move that throws is raised again in AfterMessage.
    send.OnAccepted = [this] { queue_->MoveSent(); };
    StartSend([this](bool sent) { AfterMessage(sent); });
}

void SendQueueRun::MoveAlreadySent()
{
    // It went out before and only its move failed: it is moved, not sent.
    MoveThenNext([this] { queue_->MoveSent(); });
}

void SendQueueRun::AskUnanswered()
{
    if (Ending())
        return Finish(RunOutcome::StoppedShort("The program is ending"));
    const std::string sent = "the mailbox '" + box_.MailBoxTitle(OutgoingLayout::kSentMailbox) + "'";
    const std::string text =
        "The program was ended while the message \"" + queue_->Subject() +
        "\" was being sent: all of it had gone out to the mail server, but the server's answer never came, so it "
        "may have been delivered.\r\rSend it again?\r\rYes sends it again; No moves it to " +
        sent + " without sending it; Cancel keeps it here and stops sending.";
    // The answer may come after the run finished, which the check below catches.
    host_.AskUnanswered(text, [this](SendingRunHost::Unanswered answer) {
        if (finished_)
            return;
        switch (answer) {
        case SendingRunHost::Unanswered::SendAgain:
            // resend lets PrepareFirst fill this message instead of returning Unanswered again.
            return NextMessage(true);
        case SendingRunHost::Unanswered::MoveToSent:
            // PrepareFirst left the message prepared when it returned Unanswered, so MoveSent
            // moves it without sending it.
            return MoveAlreadySent();
        case SendingRunHost::Unanswered::Keep:
            return Finish(RunOutcome::StoppedShort("Stopped"));
        }
    });
}

void SendQueueRun::MoveThenNext(const std::function<void()>& move)
{
    // A throw ends the run in MoveFailed; a move that succeeds goes on to the next message unless
    // the program is ending.
    try {
        move();
    } catch (const std::exception& e) {
        return MoveFailed(e);
    }
    if (Ending())
        return Finish(RunOutcome::StoppedShort("The program is ending"));
    NextMessage();
}

void SendQueueRun::MoveFailed(const std::exception& e)
{
    // Say exactly where it is, and stop before the next one meets the same store.
    const std::string sent = "the mailbox '" + box_.MailBoxTitle(OutgoingLayout::kSentMailbox) + "'";
    const std::string pending = "the mailbox '" + box_.MailBoxTitle(OutgoingLayout::kPendingMailbox) + "'";
    const SendQueue::Whereabouts& w = queue_->AfterFailedMove();
    std::string text = "The message was sent, but it could not be moved to " + sent + ".";
    // Whereabouts comes from the failed move; MarkedInQueue is set only when InQueue is, so the
    // earlier branches are checked first. For example, InSent with InQueue false says it is in the
    // sent mailbox.
    if (w.InSent && !w.InQueue)
        text += " It is in " + sent + ".";
    else if (w.InSent && w.MarkedInQueue)
        text += " Its copy is in " + sent + "; it also stays in " + pending +
                ", marked as sent, until the next start or the next Send Queued removes it from there. "
                "It is not sent again.";
    else if (w.MarkedInQueue)
        text += " It is kept in " + pending +
                ", marked as sent: it is not sent again, and the next Send Queued "
                "moves it to " +
                sent + ".";
    else if (w.InQueue)
        text += std::string(w.InSent ? " Its copy is in " + sent + ", and it" : " It") + " is still in " + pending +
                ", where it could not be marked as sent: remove it from there, or it is sent again.";
    else
        text += " It is in neither " + sent + " nor " + pending + ".";
    // The error's own text follows after an empty line.
    text += "\r\r" + std::string(e.what());
    host_.ShowBox(Box(SendingBox::Kind::Fault, text));
    // The whole text, placement included, becomes the run's reason.
    Finish(RunOutcome::Failed(text));
}

void SendQueueRun::AfterMessage(bool sent)
{
    if (finished_)
        return;
    if (!sent) {
        // The end of data went out but no answer came; flagged so the next run asks before sending
        // again.
        if (send_->Unanswered()) {
            // It may have gone out: the next queue asks before it sends it again.
            try {
                queue_->MarkUnanswered();
            } catch (const std::exception& e) {
                host_.ShowBox(Box(SendingBox::Kind::Fault, e.what()));
            }
        }
        // While the program ends no box is shown, but the run still fails.
        if (!Ending())
            host_.ShowBox(Box(SendingBox::Kind::Message, kQueueFailed));
        return Finish(RunOutcome::Failed(kQueueFailed));
    }
    // Raises a failure of the move made on acceptance, so MoveThenNext reports where the message
    // is instead of sending the next one.
    MoveThenNext([this] { send_->RaiseAcceptedFailure(); });
}

void SendQueueRun::AfterSending()
{
    auto hangUp = [this] {
        host_.HangUp();
        Finish(RunOutcome::Done());
    };
    // The check is skipped while the program ends; hangUp runs when it is done.
    if (settings_.AdvOptions.CheckWhenSending && !Ending())
        host_.CheckMail(hangUp);
    else
        hangUp();
}
