#pragma once
// Limits of the mailbox pair the utility writes, with the reason for each.

#include <cstddef>
#include <cstdint>

namespace ConverterLimits {

// The index header's message count is a signed 16-bit field.
inline constexpr int MaxMessages = 32767;

// Sizes and offsets in the index are signed 32-bit fields.
inline constexpr std::int64_t MaxMailboxBytes = 2147483647;

// A header value kept for decoding; longer values are cut, since no index
// field holds more than 80 bytes and decoding only shrinks a value.
inline constexpr std::size_t MaxHeaderValueBytes = 4096;

// A decoded header value is cut to this many bytes, as the decoder's own
// result buffer was.
inline constexpr std::size_t MaxDecodedValueBytes = 999;

// Bytes read from an input file in one go: large enough that reading costs
// little beside copying, small enough that memory stays flat.
inline constexpr std::size_t ReadChunkBytes = 1 << 20;

// Bytes of the message file collected before they are written out.
inline constexpr std::size_t WriteBufferBytes = 1 << 20;

// Bytes of the message file written before their disk write is started in
// the background: the final sync then waits for little more than the last
// of them.
inline constexpr std::int64_t WriteBackBytes = 1 << 20;

// A Pegasus folder file opens with a header of this many bytes.
inline constexpr std::int64_t PegasusHeaderBytes = 128;

} // namespace ConverterLimits
