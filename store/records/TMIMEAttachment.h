#pragma once
// One attachment: the record of "attach.idx" and of the POP3 client's
// attachment events. On disk it is 928 packed bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TMIMEAttachment {
    static constexpr std::size_t kSize = 928;
    using Bytes = std::array<unsigned char, kSize>;

    std::string FileName;    // 255 bytes at most
    std::string ContentType; // 80
    std::string Disposition; // 30
    std::string Description; // 255
    std::int32_t Size = 0;
    std::string ContentID;       // 40
    std::string StoragePath;     // 255
    std::uint8_t StoredCopy = 0; // 1: the store named the file, in its folder

    // Fields longer than their capacity are cut on a character boundary.
    Bytes Encode() const;
    static TMIMEAttachment Decode(const unsigned char* bytes);
    // Why the record at bytes breaks the format (a length over its field), or empty.
    static std::string LengthProblem(const unsigned char* bytes);

    bool operator==(const TMIMEAttachment&) const = default;
};
