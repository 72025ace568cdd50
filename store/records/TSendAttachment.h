#pragma once
// One outgoing attachment as the windows hand it over: a packed record of
// short strings and the encoding byte, 881 bytes in all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum TAttachEncoding : std::uint8_t {
    aeAuto = 0,
    aeBase64 = 1,
    aeQuotedPrintable = 2,
    aePlainText = 3,
    aeUUEncode = 4,
};

struct TSendAttachment {
    static constexpr std::size_t kSize = 256 + 1 + 81 + 31 + 256 + 256;
    using Bytes = std::array<unsigned char, kSize>;

    std::string Name; // 255 bytes; empty: the file name of the path
    std::uint8_t Encoding = aeAuto;
    std::string ContentType; // 80; empty: "application/octet-stream"
    std::string Disposition; // 30; empty: "attachment"
    std::string Description; // 255; empty: none
    std::string FilePath;    // 255

    Bytes Encode() const;
    static TSendAttachment Decode(const unsigned char* bytes);
    bool operator==(const TSendAttachment&) const = default;
};
