#pragma once
// One row of the MIME type table and of "mime.def": 333 packed bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TMimeTypeEntry {
    static constexpr std::size_t kSize = 333;
    using Bytes = std::array<unsigned char, kSize>;

    std::string MimeType;        // 40 bytes at most
    std::uint8_t UserViewer = 0; // 1: the user chose the viewer
    std::string Description;     // 30
    std::string Viewer;          // 255; empty: the desktop's default application
    std::string Extension;       // 3, without the dot

    // Strings are cut to their capacity, the bytes after each are zero.
    Bytes Encode() const;
    static TMimeTypeEntry Decode(const unsigned char* bytes);

    bool operator==(const TMimeTypeEntry&) const = default;
};
