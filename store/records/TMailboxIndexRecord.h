#pragma once
// Index record n of a mailbox (n = 1 to Count): where message n's text lies
// in the message file and the values a list shows. On disk 267 packed bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TMailboxIndexRecord {
    static constexpr std::size_t kSize = 267;
    static constexpr std::size_t kFlagAt = 266;
    static constexpr std::size_t kSizeAt = 244;
    static constexpr std::size_t kOffsetAt = 252;
    using Bytes = std::array<unsigned char, kSize>;

    // The capacity of From and To; a longer value is cut.
    static constexpr std::size_t kAddressBytes = 80;

    std::string From;      // kAddressBytes at most
    std::string To;        // kAddressBytes
    std::string Subject;   // 40
    std::string Date;      // 40
    std::int32_t Size = 0; // bytes of the text, its NUL included
    std::int32_t Lines = 0;
    std::int32_t Offset = 0; // position of the text in the message file
    std::int32_t AttachStart = 0;
    std::int32_t AttachEnd = 0;
    std::int16_t Part = 0;
    char Flag = ' ';

    // Writes every field into the 267 bytes at b; strings are cut to capacity.
    void EncodeInto(unsigned char* b) const;
    Bytes Encode() const;
    static TMailboxIndexRecord Decode(const unsigned char* b);
    // Empty when every length byte fits its field; otherwise what is wrong.
    static std::string LengthProblem(const unsigned char* b);

    bool operator==(const TMailboxIndexRecord&) const = default;
};

// A flag of NUL or blank counts as unread once a message is listed or moved.
constexpr char UnreadIfBlank(char flag) { return (flag == '\0' || flag == ' ') ? 'U' : flag; }
