/*
 * Two plain enums carry the numbered codes SendMail hands its owner: a SendMailInfo goes with the
 * progress text of OnMailInfo, a SendMailError with the reason given to OnMailError.
 */
#pragma once
// The progress and error codes of the SMTP component; the numbers are fixed
// (the sending dialog switches on them).

enum SendMailInfo {
    smiConnected = 0,
    smiReply = 1,
    smiDataSent = 2,
    smiDisconnected = 3,
    smiMessageAccepted = 4,
    smiAttachmentStart = 5,
    smiAttachmentSize = 6,
    smiAttachmentProgress = 7,
    smiRecipientRejected = 8,
    smiRecipient = 9,
    smiBodySize = 10,
    smiBodyProgress = 11,
    smiAttachmentFailed = 12,
    smiBusy = 13,
    smiResolved = 14,
    smiResolving = 15,
};

// SendMail casts a socket error number straight to this type, so a code from that layer arrives
// under whichever name holds the same number here.
enum SendMailError {
    smeNone = 0,
    smeWinsockNotInitialized = 1,
    smeNetworkDown = 2,
    smeAddressInvalid = 3,
    smeComponentError = 4,
    smeGeneralWinsockError = 5,
    smeConnectionAborted = 6,
    smeConnectionReset = 7,
    smeTimeout = 8,
    smeOutOfSockets = 9,
    smeNetworkUnreachable = 10,
    smeAddressNotAvailable = 11,
    smeConnectionRefused = 12,
    smeUnexpectedResponse = 13,
    smeCancelled = 14,
    smeUnknownError = 15,
    smeAddressResolution = 16,
    smePrematureDisconnect = 17,
    smeNoRecipients = 18,
    smeHostUnreachable = 19,
};
