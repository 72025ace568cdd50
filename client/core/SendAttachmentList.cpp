/*
 * Keeps the attachment dialog's records in the vector Records. Add refuses a path already listed,
 * a full list and a path longer than the record's path field, and only then fills the type from
 * the MIME table and the name from the path, cut to their fields' capacities. Update and Remove do
 * nothing for an index outside the list.
 */
#include "client/core/SendAttachmentList.h"

#include "platform/TextCodec.h"
#include "store/TMimeManager.h"

namespace {
// Capacities of the record's fields.
constexpr std::size_t kNameBytes = 255, kTypeBytes = 80, kDescriptionBytes = 255, kPathBytes = 255;
} // namespace

int SendAttachmentList::IndexOf(const std::string& path) const
{
    for (std::size_t i = 0; i < Records.size(); ++i)
        if (Records[i].FilePath == path)
            return int(i);
    return -1;
}

SendAttachmentList::AddResult SendAttachmentList::Add(const std::string& path, const TMimeManager& table)
{
    // Checked before the capacity, so adding a listed file again reports AlreadyAttached even when
    // the list is full.
    if (IndexOf(path) >= 0)
        return AddResult::AlreadyAttached;
    if (int(Records.size()) >= kMaxAttachments)
        return AddResult::Full;
    // A cut path would name, and send, some other file.
    if (path.size() > kPathBytes)
        return AddResult::PathTooLong;
    TSendAttachment r;
    r.FilePath = path;
    r.ContentType = CutToCapacity(table.TypeForFile(path), kTypeBytes);
    r.Name = CutToCapacity(NameOfPath(path), kNameBytes);
    r.Encoding = aeAuto;
    Records.push_back(r);
    return AddResult::Added;
}

void SendAttachmentList::Remove(int index)
{
    // An index outside 0 to size - 1, such as -1 from IndexOf, is ignored.
    if (index >= 0 && index < int(Records.size()))
        Records.erase(Records.begin() + index);
}

void SendAttachmentList::Update(int index, const std::string& name, const std::optional<std::string>& type,
                                const std::string& description)
{
    if (index < 0 || index >= int(Records.size()))
        return;
    TSendAttachment& r = Records[std::size_t(index)];
    if (type)
        r.ContentType = CutToCapacity(*type, kTypeBytes);
    // Name and description are always replaced, each cut to its field's capacity.
    r.Description = CutToCapacity(description, kDescriptionBytes);
    r.Name = CutToCapacity(name, kNameBytes);
}

std::string SendAttachmentList::NameOfPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    // With no slash the whole path is the name: "/tmp/a.txt" gives "a.txt", "a.txt" gives itself.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SendAttachmentList::ExtensionOfPath(const std::string& path)
{
    const std::string name = NameOfPath(path);
    // The dot is looked for in the name only: "/dir.d/file" gives an empty extension, and
    // "a.tar.gz" gives "gz".
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string SendAttachmentList::FullText()
{
    return "A message can carry at most " + std::to_string(kMaxAttachments) +
           " attachments. Remove one before you add another.";
}
