#pragma once
// Byte layout of one 267-byte record of a mailbox index (".idx"): record 0 is
// the header, record n describes message n. Numbers are little-endian.

#include <cstddef>

namespace MailboxIndexLayout {

inline constexpr std::size_t RecordSize = 267;

// Message record.
inline constexpr std::size_t From = 0;          // short string, capacity 80
inline constexpr std::size_t To = 81;           // short string, capacity 80
inline constexpr std::size_t Subject = 162;     // short string, capacity 40
inline constexpr std::size_t Date = 203;        // short string, capacity 40
inline constexpr std::size_t Size = 244;        // int32: bytes of the text, NUL included
inline constexpr std::size_t Lines = 248;       // int32
inline constexpr std::size_t Offset = 252;      // int32: first byte in the ".mbx"
inline constexpr std::size_t AttachStart = 256; // int32
inline constexpr std::size_t AttachEnd = 260;   // int32
inline constexpr std::size_t Part = 264;        // int16
inline constexpr std::size_t Flag = 266;        // one character

inline constexpr std::size_t AddressCapacity = 80;
inline constexpr std::size_t ShortFieldCapacity = 40;

// Header record.
inline constexpr std::size_t MailboxSize = 244; // int32
inline constexpr std::size_t TrashSize = 248;   // int32
inline constexpr std::size_t NextOffset = 252;  // int32
inline constexpr std::size_t Count = 264;       // int16

} // namespace MailboxIndexLayout
