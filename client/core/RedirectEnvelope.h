#pragma once
// How a redirected message goes out: the original sender stays in its From
// line, while the envelope and the added Resent-* lines name the user who
// passes it on (RFC 5322 3.6.6), so no server sees the user as someone else.

#include <string>
#include <vector>

struct RedirectEnvelope {
    // The From line: the sender of the redirected message.
    std::string FromName, FromAddress;
    // MAIL FROM: the user's own address.
    std::string EnvelopeFrom;
    // "Resent-From: ", "Resent-Date: ", "Resent-To: " and, with cc
    // recipients, "Resent-Cc: ".
    std::vector<std::string> Headers;

    // to and cc hold entries "address|name" or "address"; date is the text of the Date line.
    static RedirectEnvelope Make(const std::string& senderName, const std::string& senderAddress,
                                 const std::string& userName, const std::string& userAddress, const std::string& date,
                                 const std::vector<std::string>& to, const std::vector<std::string>& cc);
};
