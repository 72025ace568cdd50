/*
 * Byte helpers for packed records: short strings with a leading length byte, and little-endian
 * integers.
 */
#include "store/records/RecordBytes.h"

#include "platform/TextCodec.h"

#include <cstring>

void PutShortString(unsigned char* dst, std::size_t capacity, std::string_view s)
{
    const std::size_t n = Utf8CutLength(s, capacity);
    // The length byte and all capacity bytes are zeroed, so no old bytes remain after the text.
    // The length fits in one byte only for capacities up to 255.
    std::memset(dst, 0, capacity + 1);
    dst[0] = static_cast<unsigned char>(n);
    std::memcpy(dst + 1, s.data(), n);
}

std::string GetShortString(const unsigned char* src, std::size_t capacity)
{
    std::size_t n = src[0];
    // A length byte over the capacity is clamped, so a damaged record is never read past its
    // field.
    if (n > capacity)
        n = capacity;
    return std::string(reinterpret_cast<const char*>(src + 1), n);
}

void PutInt32LE(unsigned char* dst, std::int32_t v)
{
    // Shifting goes through the unsigned value, where every shift is defined; -1 is stored as FF
    // FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        dst[i] = static_cast<unsigned char>(u >> (8 * i));
}

std::int32_t GetInt32LE(const unsigned char* src)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t(src[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

void PutUInt16LE(unsigned char* dst, std::uint16_t v)
{
    dst[0] = static_cast<unsigned char>(v);
    dst[1] = static_cast<unsigned char>(v >> 8);
}

std::uint16_t GetUInt16LE(const unsigned char* src) { return static_cast<std::uint16_t>(src[0] | (src[1] << 8)); }
