#pragma once
// What one entry of a view window's attachment list shows, and which
// attachment numbers the list holds for a message.

#include "store/records/TMIMEAttachment.h"

#include <cstdint>
#include <string>
#include <vector>

struct AttachmentEntry {
    // A record whose file is missing is drawn blank.
    bool Drawn = false;
    std::string Icon; // "MIME_TEXT" ...; empty for no icon
    std::string Name, Size, Type, Description;

    static AttachmentEntry Describe(const TMIMEAttachment& record);
    // Bytes below 1024 as they are, then whole "K", then whole "M".
    static std::string SizeText(std::int32_t bytes);
    // The numbers start to end of a message's index record. A damaged record
    // can hold any two numbers: the list is kept to start and at most
    // kMaxEntries numbers after it, and an end before the start gives start alone.
    static std::vector<std::int32_t> Numbers(std::int32_t start, std::int32_t end);

    // Far more parts than any message carries.
    static constexpr std::int32_t kMaxEntries = 512;
};
