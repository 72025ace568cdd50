#pragma once
// The records of the attachment dialog: the outgoing attachments of one
// message in the order shown, at most as many as the compose window holds.

#include "store/records/TSendAttachment.h"

#include <optional>
#include <string>
#include <vector>

class TMimeManager;

class SendAttachmentList {
public:
    // The compose window's array holds this many records.
    static constexpr int kMaxAttachments = 50;

    enum class AddResult { Added, AlreadyAttached, Full, PathTooLong };

    std::vector<TSendAttachment> Records;

    // The index of the record of path, or -1. Paths are compared exactly:
    // names that differ in case are different files here.
    int IndexOf(const std::string& path) const;
    // Adds a record for path with the table's type for its extension.
    AddResult Add(const std::string& path, const TMimeManager& table);
    // Removes record index; later records move up.
    void Remove(int index);
    // Takes the edited fields into record index. No type (one not in the
    // table) keeps the record's own, so it is never sent without one.
    void Update(int index, const std::string& name, const std::optional<std::string>& type,
                const std::string& description);

    // The file-name part of a path.
    static std::string NameOfPath(const std::string& path);
    // The extension of a path's file name, without its dot; empty when none.
    static std::string ExtensionOfPath(const std::string& path);
    // The text shown when the list is full.
    static std::string FullText();
};
