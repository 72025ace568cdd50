#pragma once
// Adds the sender of a received message to the address book unless an entry
// with the same names and address is there already.

#include <optional>
#include <string>

class TAddressBook;

// from: the message's From value (decoded). Nothing is added for an empty
// address or one longer than the book holds, which the text returned says;
// a full address book is not an error here.
std::optional<std::string> AddSenderToAddressBook(TAddressBook& book, const std::string& from);
