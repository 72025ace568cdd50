#pragma once
// Limits of the local store, each fixed by a field of a file we share with
// other code or by the size of a table, and of its views.

#include <cstddef>
#include <cstdint>

// Count of a mailbox index header is a signed 16-bit field.
inline constexpr std::int32_t kMaxMailboxMessages = 32767;
// MailboxSize, TrashSize, NextOffset and every Offset/Size are signed 32-bit
// fields, so a message file may not grow past this many bytes.
inline constexpr std::int64_t kMaxMailboxBytes = INT32_MAX;
// Text bytes of a group of appends held in memory for one commit: held
// texts that reach it are written at once (a commit of their own), so a
// group of large messages keeps memory bounded; usual mail stays far below.
inline constexpr std::int64_t kMaxHeldAppendBytes = 16 * 1024 * 1024;
// A move record ("<stem>.mov") names each message of its source at most once
// (a line "<number> <offset> <size>" of at most 28 bytes) and each destination
// only with at least one of them ("to <stem> <before> <count>", at most 24),
// between its first line (11) and "end" (4): a move out of a full mailbox
// writes no more, and a longer file is no record of ours.
inline constexpr std::int64_t kMaxMoveRecordBytes = 11 + std::int64_t(kMaxMailboxMessages) * (28 + 24) + 4;
// Stems become file names and fill a short-string field of 8 characters in
// the viewer registry.
inline constexpr std::size_t kMaxMailboxStemLength = 8;
// Registered message lists; the registry is a fixed table.
inline constexpr int kViewerSlots = 256;
// Mailbox titles are read up to this many bytes after the "=".
inline constexpr std::size_t kMaxMailboxTitleBytes = 99;

// A path in an attachment record is a short string of 255 bytes; a cut path
// would name another file, so longer ones are refused.
inline constexpr std::size_t kMaxAttachmentPathBytes = 255;
// The MIME type table holds at most this many rows.
inline constexpr int kMaxMimeTypes = 2000;
// The address book holds at most this many entries.
inline constexpr std::int32_t kMaxAddressBookEntries = 16000;
// Message windows one Open command opens at once; the others open one a turn
// of the event loop, so thousands selected neither freeze the program nor
// keep a program end waiting. A handful still appears at once.
inline constexpr int kMessageWindowsOpenedAtOnce = 8;
