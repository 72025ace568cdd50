#pragma once
// The mail check of one account: its "Getting Mail" dialog run to its end,
// and what the transfer stored recorded even when it was stopped.

#include "client/core/MailAccount.h"

#include <string>

class QWidget;
struct ClientContext;

class MailCheckCommand {
public:
    MailCheckCommand(QWidget* owner, ClientContext& context) : owner_(owner), context_(context) {}

    // The dialog opens minimised (the main window is in the tray).
    bool Minimized = false;

    struct Outcome {
        // At least one message was stored in mailbox 1.
        bool Stored = false;
        // The caption of the error box the transfer ended with; empty when none.
        std::string Failure;
    };
    Outcome Run(const TMailAccount& account);

private:
    QWidget* owner_;
    ClientContext& context_;
};
