#pragma once
// Send now as one run: the dial before, the compose window's message through
// the SMTP component, its copy kept in the sent mailbox once the server has
// accepted it, then the mail check when CheckWhenSending is on, the hang-up,
// and the window closed when the message went out. A send the program's end
// stops before the server accepted the message leaves it in the pending
// mailbox. It advances on the component's events and posted steps only.

#include "client/core/OutgoingLayout.h"
#include "client/core/SendingRun.h"

#include <string>
#include <vector>

class TAttachmentManager;
class TNMailBox;
struct TSettingsVariables;

// The message as the compose window holds it, and the signature sending appends.
struct SendNowMessage {
    ComposedMessage Message;
    std::vector<std::string> Signature;
};

// What Send now asks of the compose window that runs it.
class SendNowHost : public SendingRunHost {
public:
    // The compose window is still open.
    virtual bool WindowOpen() const = 0;
    // Its message once the dial has ended, the recipients typed into the
    // fields taken into its lists.
    virtual SendNowMessage TakeMessage() = 0;
    // The message went out, or was kept in the pending mailbox as the program
    // ended: the window's text counts as saved.
    virtual void MarkKept() = 0;
    virtual void CloseWindow() = 0;
};

class SendNowRun : public SendingRun {
public:
    // settings are read while the run goes on; the objects outlive the run.
    SendNowRun(SendNowHost& host, TNMailBox& box, TAttachmentManager& attachments, const TSettingsVariables& settings);

    void Start();

    static constexpr const char* kNoRecipient = "You must supply at least one recipient";

private:
    void Send();
    void AfterSend(bool sent);
    // The message the program's end stopped, kept in the pending mailbox for
    // the user to send later (marked when the server may have taken it); false
    // when it cannot be.
    bool KeepInQueue();

    SendNowHost& window_;
    TNMailBox& box_;
    TAttachmentManager& attachments_;
    const TSettingsVariables& settings_;
    SendNowMessage message_;
    std::string date_;
};
