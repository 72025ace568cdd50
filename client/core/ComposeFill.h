#pragma once
// What a command puts into a new compose window: its caption, subject,
// recipient lists with the texts their fields show, and the message text.

#include <string>
#include <vector>

struct ComposeFill {
    std::string Caption;
    std::string Subject;
    // Entries "address|name" or "address".
    std::vector<std::string> To, Cc, Bcc;
    std::string ToText, CcText, BccText;
    std::vector<std::string> Text;
    // A redirect passes the text on unchanged.
    bool ReadOnly = false;
    // A queued message taken back for editing: its queued copy is in the trash.
    bool FromQueue = false;
    // The sender of a redirected message, kept by its own window.
    std::string RedirectSenderName, RedirectSenderAddress;
};
