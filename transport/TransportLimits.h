#pragma once
// Limits of the mail transport, each with the reason it exists. Past any of
// them nothing grows without bound: the transfer ends with an error, or the
// one message that passes them is left on the server and the transfer goes on.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace TransportLimits {

// Longest line a POP3 or SMTP peer may send before its CR LF. RFC 5322 allows
// 998 bytes, but real mail holds much longer lines (unwrapped HTML, long
// base64 runs), so we accept far more and still bound the buffer. A longer
// line of a POP3 message is split; a longer SMTP reply line ends the send.
constexpr std::size_t kMaxLineLength = 1024 * 1024;

// Longest SMTP reply we gather, all lines together: a real server's reply
// fits in a few KiB (RFC 5321 4.5.3.1.5 sets 512 bytes per line).
constexpr std::size_t kMaxReplySize = 64 * 1024;

// Bytes of one message's text kept in memory (header and inline text): the
// mailbox stores each message in a signed 32-bit size, and attachments are
// written to files and do not count here.
constexpr std::size_t kMaxMessageTextBytes = 64 * 1024 * 1024;

// Bytes of one message on the wire, attachments included: a mailbox keeps
// every offset and size in a signed 32-bit field, so a larger message could
// never be stored, and an attachment's size field (also signed 32-bit) never
// wraps below it. Past it the reply is not read further.
constexpr std::int64_t kMaxMessageBytes = INT32_MAX;

// Bytes of a CAPA listing: RFC 2449 servers list a dozen short lines; an
// endless listing ends the session here.
constexpr std::size_t kMaxCapabilityBytes = 64 * 1024;

// Open multipart levels of one message: the reader's boundary stack holds 33,
// and no mail program nests deeper; an attacker could otherwise grow the stack.
// Deeper parts stay in the body of the part that holds them.
constexpr int kMaxMimeDepth = 33;

// Bytes of one MIME header field after unfolding its continuation lines: a
// header field is a few hundred bytes; this bounds a field without an end.
constexpr std::size_t kMaxHeaderFieldBytes = 64 * 1024;

// Bytes of one top-header field whose folds between encoded words are joined
// into one line of the stored text (a fold there is no part of the text, and a
// line broken off would show its blank). Real mail holds subjects of some
// hundred KB; the bound is the text a message may keep at all.
constexpr std::size_t kMaxJoinedHeaderTextBytes = kMaxMessageTextBytes;

// Lines on the wire that we write: RFC 5321 4.5.3.1.6 allows 998 bytes of
// text plus CR LF.
constexpr std::size_t kMaxOutgoingLineLength = 998;

// Bytes the socket queue holds before the SMTP writer waits for the peer to
// take them, so a large attachment streams instead of filling memory.
constexpr std::size_t kSendQueueHighWater = 256 * 1024;

// Lines of a UIDL listing we read (junk lines too), and their bytes: accounts
// that keep years of mail list some tens of thousands; past this the listing
// alone would take hundreds of MB, so the transfer ends with an error instead.
constexpr std::size_t kMaxListedMessages = 250000;
constexpr std::size_t kMaxListingBytes = 32 * 1024 * 1024;

// Allowances for a silent peer once connected. Each is restarted by every
// byte received and every byte the peer takes, so a slow but moving transfer
// never runs out; a stalled one ends with the time-out code.
// POP3 has no figures of its own: the largest of SMTP's, for each reply and
// each pause inside a message.
constexpr std::chrono::milliseconds kPop3ReplyAllowance = std::chrono::minutes(10);
// SMTP, RFC 5321 4.5.3.2: the greeting, MAIL and RCPT 5 minutes, DATA 2, each
// data block 3, the reply to the final "." 10. HELO and QUIT have no figure
// there and get the greeting's.
constexpr std::chrono::milliseconds kSmtpGreetingAllowance = std::chrono::minutes(5);
constexpr std::chrono::milliseconds kSmtpMailAllowance = std::chrono::minutes(5);
constexpr std::chrono::milliseconds kSmtpRcptAllowance = std::chrono::minutes(5);
constexpr std::chrono::milliseconds kSmtpDataAllowance = std::chrono::minutes(2);
constexpr std::chrono::milliseconds kSmtpDataBlockAllowance = std::chrono::minutes(3);
constexpr std::chrono::milliseconds kSmtpDataEndAllowance = std::chrono::minutes(10);
// The answer to the QUIT that follows a final refusal: the outcome is known
// and the server's farewell adds nothing to it, so the user waits only briefly
// for a server that neither answers nor closes.
constexpr std::chrono::milliseconds kSmtpQuitAfterRefusalAllowance = std::chrono::seconds(5);

// Messages handed over between two commits of a mail check: each group is
// made durable (stored, then its identifiers recorded) before any of it is
// deleted on the server, so a crash fetches at most this many again. Small
// enough that little is fetched twice, large enough that the syncs of a
// commit cost little per message.
constexpr int kCommitGroupMessages = 32;
// A group is also committed once this long has passed since the last commit,
// at the end of the message then arriving, so a slow server still has its
// messages committed (and deleted) every few seconds.
constexpr std::chrono::milliseconds kCommitGroupTime = std::chrono::seconds(5);

// RETRs written ahead of their replies on a server that pipelines (RFC 2449),
// by count and by bytes: enough to keep a link of 100 ms and some MB/s busy,
// few enough that a stop waits only for this much to arrive. The sizes of
// messages whose replies have not begun are not known (we ask no LIST), so
// each counts with the mean size the server told so far, and before the
// first is told with a size larger than most mail.
constexpr std::size_t kPipelinedMessages = 100;
constexpr std::uint64_t kPipelinedBytes = 1024 * 1024;
constexpr std::uint64_t kPipelinedSizeUntilTold = 64 * 1024;

} // namespace TransportLimits
