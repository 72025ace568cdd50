/*
 * Makes the envelope of a redirected message: From keeps the original sender while MAIL FROM and
 * the Resent lines carry the user, and AddressList joins the To and cc entries for those lines.
 */
#include "client/core/RedirectEnvelope.h"

#include "transport/HeaderLines.h"
#include "transport/SendMail.h"

namespace {
std::string AddressList(const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries) {
        std::string address, name;
        // Each entry is split by SendMail::SplitRecipient and rejoined by NameAndAddress, with ",
        // " between entries; an empty list gives an empty text.
        SendMail::SplitRecipient(e, address, name);
        if (!out.empty())
            out += ", ";
        out += NameAndAddress(name, address);
    }
    return out;
}
} // namespace

RedirectEnvelope RedirectEnvelope::Make(const std::string& senderName, const std::string& senderAddress,
                                        const std::string& userName, const std::string& userAddress,
                                        const std::string& date, const std::vector<std::string>& to,
                                        const std::vector<std::string>& cc)
{
    RedirectEnvelope e;
    e.FromName = senderName;
    e.FromAddress = senderAddress;
    e.EnvelopeFrom = userAddress;
    e.Headers.push_back("Resent-From: " + NameAndAddress(userName, userAddress));
    e.Headers.push_back("Resent-Date: " + date);
    if (!to.empty())
        e.Headers.push_back("Resent-To: " + AddressList(to));
    if (!cc.empty())
        e.Headers.push_back("Resent-Cc: " + AddressList(cc));
    return e;
}
