/*
 * Converts an address book entry to and from its fixed-size record through one field table, so
 * Encode and Decode share one layout. Each string field is a short string at a fixed offset with a
 * fixed capacity.
 */
#include "store/TAddressBookEntry.h"

#include "store/RecordBytes.h"

namespace {
struct Field {
    std::size_t at, capacity;
    std::string TAddressBookEntry::*member;
};
// Each field starts capacity + 1 bytes after the one before it (0 + 40 + 1 = 41, 41 + 40 + 1 =
// 82), up to Organization at 225.
constexpr Field kFields[] = {
    {0, 40, &TAddressBookEntry::LastName},   {41, 40, &TAddressBookEntry::FirstName},
    {82, 60, &TAddressBookEntry::HomeEMail}, {143, 60, &TAddressBookEntry::WorkEMail},
    {204, 20, &TAddressBookEntry::NickName}, {225, 60, &TAddressBookEntry::Organization},
};
} // namespace

TAddressBookEntry::Bytes TAddressBookEntry::Encode() const
{
    Bytes b{};
    for (const auto& f : kFields)
        PutShortString(&b[f.at], f.capacity, this->*f.member);
    return b;
}

TAddressBookEntry TAddressBookEntry::Decode(const unsigned char* b)
{
    TAddressBookEntry e;
    for (const auto& f : kFields)
        e.*f.member = GetShortString(b + f.at, f.capacity);
    return e;
}
