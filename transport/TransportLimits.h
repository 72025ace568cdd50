#pragma once
// Limits of the mail transport, each with the reason it exists. Past any of
// them a transfer ends with an error instead of growing without bound.

#include <cstddef>

namespace TransportLimits {

// Longest line a POP3 or SMTP peer may send before its CR LF. RFC 5322 allows
// 998 bytes, but real mail holds much longer lines (unwrapped HTML, long
// base64 runs), so we accept far more and still bound the buffer.
constexpr std::size_t kMaxLineLength = 1024 * 1024;

// Longest SMTP reply we gather, all lines together: a real server's reply
// fits in a few KiB (RFC 5321 4.5.3.1.5 sets 512 bytes per line).
constexpr std::size_t kMaxReplySize = 64 * 1024;

// Bytes of one message's text kept in memory (header and inline text): the
// mailbox stores each message in a signed 32-bit size, and attachments are
// written to files and do not count here.
constexpr std::size_t kMaxMessageTextBytes = 64 * 1024 * 1024;

// Open multipart levels of one message: the reader's boundary stack holds 33,
// and no mail program nests deeper; an attacker could otherwise grow the stack.
constexpr int kMaxMimeDepth = 33;

// Bytes of one MIME header field after unfolding its continuation lines: a
// header field is a few hundred bytes; this bounds a field without an end.
constexpr std::size_t kMaxHeaderFieldBytes = 64 * 1024;

// Lines on the wire that we write: RFC 5321 4.5.3.1.6 allows 998 bytes of
// text plus CR LF.
constexpr std::size_t kMaxOutgoingLineLength = 998;

// Bytes the socket queue holds before the SMTP writer waits for the peer to
// take them, so a large attachment streams instead of filling memory.
constexpr std::size_t kSendQueueHighWater = 256 * 1024;

// Messages handed over between two commits of a mail check: each group is
// made durable (stored, then its identifiers recorded) before any of it is
// deleted on the server, so a crash fetches at most this many again. Small
// enough that little is fetched twice, large enough that the syncs of a
// commit cost little per message.
constexpr int kCommitGroupMessages = 32;

} // namespace TransportLimits
