/*
 * Maps the SMTP component's events to what the sending dialog shows: Info turns each progress code
 * into status text and keeps the bar's total and position, ErrorBoxOf picks the text and caption
 * of the box for an error code, and RefusalReply takes a server's 4xx or 5xx reply out of an
 * unexpected-response error text. Size events set the total that later progress events are
 * measured against.
 */
#include "client/core/SendingStatus.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// The whole string must be a decimal number; other text, trailing characters or an out-of-range
// value give 0, so a bad size keeps the bar from moving.
std::int64_t Number(const std::string& s)
{
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size() ? n : 0;
}

} // namespace

void SendingStatus::MoveBar(const std::string& addinfo)
{
    // With no total yet, or a bad one, the bar stays where it is; this also keeps the division
    // below from dividing by zero.
    if (ProgressTotal <= 0)
        return;
    // 64-bit: an attachment of more than 20 MiB times the bar's 100 passes 31 bits.
    const std::int64_t done = std::clamp<std::int64_t>(Number(addinfo), 0, ProgressTotal);
    // Example: total 2000 and addinfo 500 give 100*500/2000 = 25; a value past the total is
    // clamped first, so the bar never passes kBarMax.
    Position = static_cast<int>(kBarMax * done / ProgressTotal);
}

std::optional<std::string> SendingStatus::Info(SendMailInfo info, const std::string& addinfo)
{
    switch (info) {
    case smiConnected:
    case smiResolved:
        return "Connected to " + addinfo;
    case smiDisconnected:
        return "Disconnected";
    case smiMessageAccepted:
        return "Message sent";
    case smiAttachmentStart:
        return "Sending attachment " + addinfo;
    case smiAttachmentSize:
        // A new attachment starts the bar again from 0 against its own size.
        ProgressTotal = Number(addinfo);
        Position = 0;
        return std::nullopt;
    case smiAttachmentProgress:
        MoveBar(addinfo);
        return std::nullopt;
    case smiRecipientRejected:
        return "Recipient " + addinfo + " Rejected!";
    case smiRecipient:
        return "To: " + addinfo;
    case smiBodySize:
        // Position is not reset here, unlike for an attachment's size.
        ProgressTotal = Number(addinfo);
        return std::nullopt;
    case smiBodyProgress:
        MoveBar(addinfo);
        // The text is returned on every body progress event, even when it has not changed.
        return std::string("Sending Message");
    case smiResolving:
        return "Resolving " + addinfo;
    case smiReply:
    case smiDataSent:
    case smiAttachmentFailed:
    case smiBusy:
        return std::nullopt;
    }
    // Reached only for a value outside the enum's named codes.
    return std::nullopt;
}

std::optional<SendingStatus::ErrorBox> SendingStatus::ErrorBoxOf(SendMailError code)
{
    switch (code) {
    case smeWinsockNotInitialized:
        return ErrorBox{
            "The winsock interface could not be initialized. Make sure that winsock is installed on your "
            "system.",
            "Winsock Error"};
    case smeNetworkDown:
    case smeNetworkUnreachable:
    case smeAddressNotAvailable:
    case smeHostUnreachable:
        return ErrorBox{"The network is down. Make sure that you have established a connection to the network.",
                        "Network Down Error"};
    case smeAddressInvalid:
    case smeAddressResolution:
        return ErrorBox{
            "Zelvik Mail 32 could not find your SMTP mail server. Check that you are connected to your "
            "service provider and that your setup information is correct.",
            "Name Resolution Error"};
    case smeComponentError:
    case smeGeneralWinsockError:
    case smeUnknownError:
        return ErrorBox{"An unexpected error occured", "Unexpected Error"};
    case smeConnectionAborted:
    case smeConnectionReset:
    case smePrematureDisconnect:
        return ErrorBox{"The connection was unexpectedly closed by the remote server", "Premature Disconnect Error"};
    case smeTimeout:
        return ErrorBox{"The connection attempt to the server timed out.", "Connect Timeout Error"};
    case smeOutOfSockets:
        return ErrorBox{"The winsock is out of sockets. Close a winsock application before trying again.",
                        "Out of Sockets Error"};
    case smeConnectionRefused:
        return ErrorBox{
            "The mail server refused the connection. Make sure that you have entered the correct value in "
            "setup for your SMTP server.",
            "Connection Rejected Error"};
    case smeUnexpectedResponse:
        return ErrorBox{
            "An unexpected response was received from the mail server. Make sure that you have entered the "
            "correct value in setup for your SMTP port.",
            "Unexpected Response Error"};
    case smeNoRecipients:
        return ErrorBox{"No recipients were specified for the message.", "No Recipients Error"};
    // Other codes get no box from this table.
    default:
        return std::nullopt;
    }
}

std::optional<std::string> SendingStatus::RefusalReply(SendMailError code, const std::string& errorText)
{
    constexpr std::string_view kPrefix = "Unexpected response: ";
    // Only an unexpected-response error whose text begins with the prefix qualifies; rfind at 0
    // tests for that prefix.
    if (code != smeUnexpectedResponse || errorText.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    const std::string reply = errorText.substr(kPrefix.size());
    const auto digit = [&](std::size_t i) { return i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; };
    // The reply must begin with 4 or 5 and then two digits: "550 rejected" is returned whole,
    // while "250 OK" or "5x0" gives nothing.
    if (reply.empty() || (reply[0] != '4' && reply[0] != '5') || !digit(1) || !digit(2))
        return std::nullopt;
    return reply;
}
