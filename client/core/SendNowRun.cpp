/*
 * Runs one Send now for the compose window on top of SendingRun. Start hands Send to Begin as the
 * step to run. Send checks the window and Stop, takes the message, fixes one date and fills a new
 * MessageSend. It also hooks the sent-mailbox copy to the server's acceptance. AfterSend reports a
 * failed copy, keeps an unsent message in the pending mailbox when the program is ending, then
 * checks mail when set, hangs up, closes the window after a send and finishes.
 */
#include "client/core/SendNowRun.h"

#include "client/core/SendQueue.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "transport/MailDate.h"

#include <QDateTime>
#include <exception>

SendNowRun::SendNowRun(SendNowHost& host, TNMailBox& box, TAttachmentManager& attachments,
                       const TSettingsVariables& settings)
    : SendingRun(host), window_(host), box_(box), attachments_(attachments), settings_(settings)
{
}

void SendNowRun::Start()
{
    Begin([this] { Send(); });
}

void SendNowRun::Send()
{
    // A step that comes after the run has finished does nothing.
    if (finished_)
        return;
    // Closed while it dialled.
    if (!window_.WindowOpen())
        return Finish(RunOutcome::Failed("The window was closed"));
    if (stopped_)
        return Finish(RunOutcome::StoppedShort("Stopped"));
    // Taken only now, so recipients typed while the dial went on are in the lists.
    message_ = window_.TakeMessage();
    if (!OutgoingLayout::HasRecipients(message_.Message)) {
        host_.ShowBox({SendingBox::Kind::Message, kNoRecipient, {}});
        return Finish(RunOutcome::Failed(kNoRecipient));
    }
    // One date for the header and the copy.
    date_ = OutgoingLayout::DateText(settings_, QDateTime::currentDateTime());
    MessageSend& send = NewSend(settings_.SMTP.Server, settings_.SMTP.Port);
    OutgoingLayout::FillSendNow(send.Mail(), message_.Message, message_.Signature, settings_, date_);
    // The copy is written when the server accepts the message; AfterSend has RaiseAcceptedFailure
    // report a copy that failed.
    send.OnAccepted = [this] {
        const ComposedMessage& m = message_.Message;
        OutgoingLayout::StoreCopy(box_, attachments_, OutgoingLayout::kSentMailbox,
                                  OutgoingLayout::StoredText(m, message_.Signature, settings_, date_), m,
                                  OutgoingLayout::FirstRecipientText(m), settings_, date_);
    };
    StartSend([this](bool sent) { AfterSend(sent); });
}

bool SendNowRun::KeepInQueue()
{
    // The queue cannot send a redirect; its window keeps it.
    const ComposedMessage& m = message_.Message;
    if (m.Redirect)
        return false;
    try {
        // An empty From leaves the first recipient in the index sender field.
        const std::string from = m.From.empty() ? OutgoingLayout::FirstRecipientText(m) : m.From;
        OutgoingLayout::StoreCopy(box_, attachments_, OutgoingLayout::kPendingMailbox,
                                  OutgoingLayout::StoredText(m, message_.Signature, settings_, date_), m, from,
                                  settings_, date_, send_->Unanswered() ? SendQueue::kUnansweredFlag : 'U');
    } catch (const std::exception& e) {
        // A store that fails is shown and counts as not kept, so the window's text is not marked
        // saved.
        host_.ShowBox({SendingBox::Kind::Fault, e.what(), {}});
        return false;
    }
    return true;
}

void SendNowRun::AfterSend(bool sent)
{
    if (finished_)
        return;
    // Fixed before the copy is checked: a failed copy never makes a sent message count as unsent.
    const RunOutcome outcome = sent ? RunOutcome::Done() : RunOutcome::Failed("The message was not sent");
    if (sent) {
        // It went out: a copy that cannot be kept must not leave it looking unsent.
        try {
            send_->RaiseAcceptedFailure();
        } catch (const std::exception& e) {
            host_.ShowBox({SendingBox::Kind::Fault,
                           "The message was sent, but its copy could not be kept in the mailbox '" +
                               box_.MailBoxTitle(OutgoingLayout::kSentMailbox) + "'.\r\r" + e.what(),
                           {}});
        }
    }
    // KeepInQueue runs only for an unsent message while the program is ending; the && stops it
    // otherwise.
    const bool kept = !sent && Ending() && KeepInQueue();
    // With the window gone there is nothing to mark or close, and neither the mail check nor the
    // hang-up runs.
    if (!window_.WindowOpen())
        return Finish(outcome);
    if (sent || kept)
        window_.MarkKept();
    auto after = [this, sent, outcome] {
        host_.HangUp();
        if (sent && window_.WindowOpen())
            window_.CloseWindow();
        Finish(outcome);
    };
    // The check follows a failed send too.
    if (settings_.AdvOptions.CheckWhenSending && !Ending())
        host_.CheckMail(after);
    else
        after();
}
