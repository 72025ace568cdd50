#pragma once
// One address book entry, in memory and in "address.bk": 286 packed bytes.

#include <array>
#include <cstddef>
#include <string>

struct TAddressBookEntry {
    static constexpr std::size_t kSize = 286;
    // The capacity of each e-mail address; a longer one would be cut.
    static constexpr std::size_t kEMailBytes = 60;
    using Bytes = std::array<unsigned char, kSize>;

    std::string LastName;     // 40 bytes at most
    std::string FirstName;    // 40
    std::string HomeEMail;    // kEMailBytes
    std::string WorkEMail;    // kEMailBytes
    std::string NickName;     // 20
    std::string Organization; // 60

    // Strings are cut to their capacity, the bytes after each are zero.
    Bytes Encode() const;
    static TAddressBookEntry Decode(const unsigned char* bytes);
    // The entry as the file keeps it: every field cut to its capacity.
    TAddressBookEntry AsStored() const;
    // Why the record at bytes breaks the format (a length over its field), or empty.
    static std::string LengthProblem(const unsigned char* bytes);

    bool operator==(const TAddressBookEntry&) const = default;
};
