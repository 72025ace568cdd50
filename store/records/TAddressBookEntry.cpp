/*
 * Maps an address book entry to its 286-byte record through a single field table. Encode, Decode
 * and LengthProblem all share that table of offsets, capacities and member pointers, so a field
 * changed there changes all three.
 */
#include "store/records/TAddressBookEntry.h"

#include "store/records/RecordBytes.h"

namespace {
struct Field {
    std::size_t at, capacity;
    std::string TAddressBookEntry::*member;
    const char* name;
};
// Each field takes its capacity plus a length byte, so it ends where the next begins: 0+41=41,
// 41+41=82, 82+61=143, 143+61=204, 204+21=225, 225+61=286, which is kSize.
constexpr Field kFields[] = {
    {0, 40, &TAddressBookEntry::LastName, "last name"},     {41, 40, &TAddressBookEntry::FirstName, "first name"},
    {82, TAddressBookEntry::kEMailBytes, &TAddressBookEntry::HomeEMail, "home e-mail"},
    {143, TAddressBookEntry::kEMailBytes, &TAddressBookEntry::WorkEMail, "work e-mail"},
    {204, 20, &TAddressBookEntry::NickName, "nickname"},    {225, 60, &TAddressBookEntry::Organization, "organization"},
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

// A round trip through the bytes shows exactly what the file keeps, with overlong fields cut.
TAddressBookEntry TAddressBookEntry::AsStored() const { return Decode(Encode().data()); }

std::string TAddressBookEntry::LengthProblem(const unsigned char* b) { return ::LengthProblem(b, kFields); }
