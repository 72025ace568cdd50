/*
 * Names mail event codes for test transcripts. Each EventName overload is chosen by the enum type
 * and searches its own table of code and enumerator-name pairs in order. A code found there gives
 * its spelled name. A code missing from the table gives its number as decimal text, so the
 * transcript still shows what came.
 */
#include "support/MailEventNames.h"

#include <utility>

namespace {

// N is deduced from the array reference, so a table needs no size written out. The first pair with
// an equal code wins.
template <class Code, std::size_t N>
std::string Lookup(Code code, const std::pair<Code, const char*> (&names)[N])
{
    for (const auto& [c, name] : names)
        if (c == code)
            return name;
    // A code outside the table keeps its number: the transcript still shows what came.
    return std::to_string(static_cast<int>(code));
}

// Lookup compares values, so the pairs can be listed in any order. An enumerator not listed here
// prints as its number.
const std::pair<GetMailInfo, const char*> kGetMailInfo[] = {
    {gmiConnected, "gmiConnected"},     {gmiDisconnected, "gmiDisconnected"},   {gmiMessageCount, "gmiMessageCount"},
    {gmiMessageSize, "gmiMessageSize"}, {gmiBytesReceived, "gmiBytesReceived"}, {gmiCommandSent, "gmiCommandSent"},
    {gmiGettingUIDL, "gmiGettingUIDL"}, {gmiUIDLSupport, "gmiUIDLSupport"},     {gmiBusy, "gmiBusy"},
    {gmiLoggedIn, "gmiLoggedIn"},       {gmiLoggingIn, "gmiLoggingIn"},         {gmiResolving, "gmiResolving"},
    {gmiResolved, "gmiResolved"},
};

// The entries here must be GetMailError values, or the Code deduced for Lookup would not match
// this table.
const std::pair<GetMailError, const char*> kGetMailError[] = {
    {gmeNone, "gmeNone"},
    {gmeWinsockNotInitialized, "gmeWinsockNotInitialized"},
    {gmeNetworkDown, "gmeNetworkDown"},
    {gmeAddressInvalid, "gmeAddressInvalid"},
    {gmeComponentError, "gmeComponentError"},
    {gmeGeneralWinsockError, "gmeGeneralWinsockError"},
    {gmeConnectionAborted, "gmeConnectionAborted"},
    {gmeConnectionReset, "gmeConnectionReset"},
    {gmeTimeout, "gmeTimeout"},
    {gmeOutOfSockets, "gmeOutOfSockets"},
    {gmeNetworkUnreachable, "gmeNetworkUnreachable"},
    {gmeAddressNotAvailable, "gmeAddressNotAvailable"},
    {gmeConnectionRefused, "gmeConnectionRefused"},
    {gmeUnexpectedResponse, "gmeUnexpectedResponse"},
    {gmeCancelled, "gmeCancelled"},
    {gmeUnknownError, "gmeUnknownError"},
    {gmeAddressResolution, "gmeAddressResolution"},
    {gmePrematureDisconnect, "gmePrematureDisconnect"},
    {gmeHostUnreachable, "gmeHostUnreachable"},
    {gmeAccessDenied, "gmeAccessDenied"},
};

// Each enumerator of SendMailInfo that a transcript should show by name needs its pair here.
const std::pair<SendMailInfo, const char*> kSendMailInfo[] = {
    {smiConnected, "smiConnected"},
    {smiReply, "smiReply"},
    {smiDataSent, "smiDataSent"},
    {smiDisconnected, "smiDisconnected"},
    {smiMessageAccepted, "smiMessageAccepted"},
    {smiAttachmentStart, "smiAttachmentStart"},
    {smiAttachmentSize, "smiAttachmentSize"},
    {smiAttachmentProgress, "smiAttachmentProgress"},
    {smiRecipientRejected, "smiRecipientRejected"},
    {smiRecipient, "smiRecipient"},
    {smiBodySize, "smiBodySize"},
    {smiBodyProgress, "smiBodyProgress"},
    {smiAttachmentFailed, "smiAttachmentFailed"},
    {smiBusy, "smiBusy"},
    {smiResolved, "smiResolved"},
    {smiResolving, "smiResolving"},
};

// The names are spelled exactly as the enumerators, so a transcript line can be compared with the
// source.
const std::pair<SendMailError, const char*> kSendMailError[] = {
    {smeNone, "smeNone"},
    {smeWinsockNotInitialized, "smeWinsockNotInitialized"},
    {smeNetworkDown, "smeNetworkDown"},
    {smeAddressInvalid, "smeAddressInvalid"},
    {smeComponentError, "smeComponentError"},
    {smeGeneralWinsockError, "smeGeneralWinsockError"},
    {smeConnectionAborted, "smeConnectionAborted"},
    {smeConnectionReset, "smeConnectionReset"},
    {smeTimeout, "smeTimeout"},
    {smeOutOfSockets, "smeOutOfSockets"},
    {smeNetworkUnreachable, "smeNetworkUnreachable"},
    {smeAddressNotAvailable, "smeAddressNotAvailable"},
    {smeConnectionRefused, "smeConnectionRefused"},
    {smeUnexpectedResponse, "smeUnexpectedResponse"},
    {smeCancelled, "smeCancelled"},
    {smeUnknownError, "smeUnknownError"},
    {smeAddressResolution, "smeAddressResolution"},
    {smePrematureDisconnect, "smePrematureDisconnect"},
    {smeNoRecipients, "smeNoRecipients"},
    {smeHostUnreachable, "smeHostUnreachable"},
};

} // namespace

// Overload resolution on the argument's enum type picks the table, so each code is named from its
// own enum.
std::string EventName(GetMailInfo code) { return Lookup(code, kGetMailInfo); }
std::string EventName(GetMailError code) { return Lookup(code, kGetMailError); }
std::string EventName(SendMailInfo code) { return Lookup(code, kSendMailInfo); }
std::string EventName(SendMailError code) { return Lookup(code, kSendMailError); }
