#pragma once
// Reads a mailbox pair byte by byte as the client's format lays it out, so
// tests compare what the utility wrote without trusting its own code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PairHeader {
    std::int32_t MailboxSize = 0, TrashSize = 0, NextOffset = 0;
    std::int16_t Count = 0;
};

struct PairRecord {
    std::string From, To, Subject, Date;
    std::int32_t Size = 0, Lines = 0, Offset = 0, AttachStart = 0, AttachEnd = 0;
    std::int16_t Part = 0;
    char Flag = 0;
};

struct PairFile {
    PairHeader Header;
    std::vector<PairRecord> Records; // every record after the header
    std::string Mbx;
    std::size_t IdxBytes = 0;

    // Reads stem + ".mbx" and stem + ".idx"; fails the test when either is missing.
    static PairFile Read(const std::string& stemPath);
};

// One message text as the pair stores it: each line, CR LF, then the NUL.
std::string StoredText(std::initializer_list<std::string_view> lines);

// What a test expects of one record; Size and Offset follow from the texts.
struct ExpectedMessage {
    std::string Text; // as stored, NUL included
    std::string From, To, Subject, Date;
    std::int32_t Lines = 0;
    char Flag = 'U';
    std::int32_t AttachStart = 0, AttachEnd = 0;
};

// Checks the whole pair: message file bytes, header fields, and the
// meaningful bytes of every record.
void ExpectPair(const std::string& stemPath, const std::vector<ExpectedMessage>& messages);
