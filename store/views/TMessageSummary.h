#pragma once
// What the message list keeps of one message, so painting never reads files.

#include <cstdint>
#include <string>

struct TMessageSummary {
    std::string From;    // up to 60 bytes
    std::string Subject; // up to 80
    std::string Date;    // up to 40
    std::int32_t Size = 0;
    char Flag = 'U';
    bool HasAttachment = false;
};
