#pragma once
// The bytes of one mailbox index as read from disk, header checked; records
// are checked as they are taken out. The store keeps the selected mailbox's
// image so that listing a mailbox reads its index once.

#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

class MailboxIndexImage {
public:
    MailboxIndexImage() = default;
    // bytes hold exactly Count + 1 records whose header has been checked.
    MailboxIndexImage(std::string path, std::string bytes);

    const TMailboxIndexHeader& Header() const { return header_; }
    std::int32_t Count() const { return header_.Count; }
    const std::string& Bytes() const { return bytes_; }
    const std::string& Path() const { return path_; }
    // Hands over the bytes and leaves the image empty.
    std::string TakeBytes();

    // Record n (1 to Count); raises EMailboxDamaged when it breaks the format.
    TMailboxIndexRecord Record(std::int32_t n) const;

    // Takes an append (its new records' bytes) that started from this
    // image's header; false when the image no longer matches it (the caller
    // reads the index again).
    bool ApplyAppend(const TMailboxIndexHeader& before, std::string_view records,
                     const TMailboxIndexRecord::Bytes& headerBytes);
    void ApplyFlag(std::int32_t n, char flag);

    // Checks the record at b (number n) against a message file of mailboxSize bytes.
    static TMailboxIndexRecord CheckedRecord(const unsigned char* b, std::int32_t n, std::int32_t mailboxSize,
                                             const std::string& path);

private:
    std::string path_;
    std::string bytes_;
    TMailboxIndexHeader header_;
};
