#pragma once
// What the sending dialog shows for the SMTP component's events: the status
// text and bar position for each progress code, the box for each error code.

#include "transport/SendMailCodes.h"

#include <cstdint>
#include <optional>
#include <string>

class SendingStatus {
public:
    static constexpr int kBarMax = 100;

    // The bar's position, 0 to kBarMax.
    int Position = 0;
    // The total the bar measures (bytes of the text or of an attachment).
    std::int64_t ProgressTotal = 0;

    // Takes one progress event; the new status text, or nothing when it stays.
    std::optional<std::string> Info(SendMailInfo info, const std::string& addinfo);

    struct ErrorBox {
        const char* Text;
        const char* Caption;
    };
    // The box for an error code; none for the others.
    static std::optional<ErrorBox> ErrorBoxOf(SendMailError code);
    // The box's text for a server's refusal, before its reply.
    static constexpr const char* kRefusedText = "The mail server refused the message:";
    // The server's reply when the error is its refusal (a 4xx or 5xx reply), else nothing.
    static std::optional<std::string> RefusalReply(SendMailError code, const std::string& errorText);

private:
    void MoveBar(const std::string& addinfo);
};
