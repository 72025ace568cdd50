/*
 * Builds the texts of one attachment-list entry and the attachment numbers a message's index
 * record names. Describe checks the stored file first and returns a blank entry unless it is an
 * existing regular file. Numbers clamps a start-to-end range to at most kMaxEntries numbers.
 */
#include "client/core/AttachmentEntry.h"

#include "platform/AsciiCase.h"
#include "store/TAttachmentManager.h"

#include <sys/stat.h>

AttachmentEntry AttachmentEntry::Describe(const TMIMEAttachment& record)
{
    AttachmentEntry e;
    struct stat st {};
    // A not-found marker, an empty path, a failed stat or a directory each give the blank entry
    // with Drawn false.
    if (record.StoragePath == TAttachmentManager::kNotFound || record.StoragePath.empty() ||
        ::stat(record.StoragePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return e;
    e.Drawn = true;
    const auto slash = record.ContentType.find('/');
    // Only the six listed major types get an icon: "image/png" gives "MIME_IMAGE", "model/x" gives
    // none.
    if (slash != std::string::npos) {
        const std::string major = record.ContentType.substr(0, slash);
        for (const char* known : {"image", "application", "audio", "video", "text", "message"})
            if (major == known) {
                e.Icon = "MIME_" + AsciiUpperCase(major);
            }
    }
    e.Name = "Name: " + (record.FileName.empty() ? std::string("<none>") : record.FileName);
    e.Size = "Size: " + SizeText(record.Size);
    e.Type = "Type: " + (record.ContentType.empty() ? std::string("<none>") : record.ContentType);
    e.Description = "Description: " + (record.Description.empty() ? std::string("<none>") : record.Description);
    return e;
}

std::string AttachmentEntry::SizeText(std::int32_t bytes)
{
    // Sizes are cut down, not rounded: 2047 bytes give "1K", 1048575 give "1023K".
    if (bytes < 1024)
        return std::to_string(bytes);
    if (bytes < 1048576)
        return std::to_string(bytes / 1024) + "K";
    return std::to_string(bytes / 1048576) + "M";
}

std::vector<std::int32_t> AttachmentEntry::Numbers(std::int32_t start, std::int32_t end)
{
    std::vector<std::int32_t> out;
    if (start == 0)
        return out;
    // This is computed in 64 bits so that start plus kMaxEntries cannot overflow. Start 10 with
    // end 5 gives just 10; start 1 with end 100000 stops at 512.
    std::int64_t last = end < start ? start : end;
    last = std::min<std::int64_t>(last, std::int64_t(start) + kMaxEntries - 1);
    for (std::int64_t n = start; n <= last; ++n)
        out.push_back(std::int32_t(n));
    return out;
}
