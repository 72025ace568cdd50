#pragma once
// Fields of the packed little-endian records in our files: short strings (a
// length byte, then up to capacity bytes) and 32-bit integers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes s into the capacity + 1 bytes at dst, cut to capacity on a UTF-8
// character boundary, the rest zero-filled.
void PutShortString(unsigned char* dst, std::size_t capacity, std::string_view s);
// Reads the short string at src; a length byte above capacity is clamped.
std::string GetShortString(const unsigned char* src, std::size_t capacity);

// A short-string field of a record, named for reports.
struct ShortStringField {
    std::size_t at, capacity;
    const char* name;
};
// Why the record at src breaks its format: the first field whose length
// byte claims more than its capacity; empty when none does. Fields: any
// list of entries with at, capacity and name.
template <class Fields>
std::string LengthProblem(const unsigned char* src, const Fields& fields)
{
    for (const auto& f : fields) {
        if (src[f.at] > f.capacity)
            return std::string("its ") + f.name + " field claims " + std::to_string(src[f.at]) + " bytes of " +
                   std::to_string(f.capacity);
    }
    return {};
}

void PutInt32LE(unsigned char* dst, std::int32_t v);
std::int32_t GetInt32LE(const unsigned char* src);
void PutUInt16LE(unsigned char* dst, std::uint16_t v);
std::uint16_t GetUInt16LE(const unsigned char* src);
