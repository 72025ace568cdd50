#pragma once
// The numbered register of attachments in "attach.idx", and the files of
// received attachments ("a" + number) in the attachment folder.

#include "platform/FileDescriptor.h"
#include "store/records/TMIMEAttachment.h"

#include <QObject>
#include <cstdint>
#include <string>

class TAttachmentManager : public QObject {
    Q_OBJECT
public:
    // StoragePath of the record GetAttachment gives for a number it does not hold.
    static constexpr const char* kNotFound = "ZVK: file not found";

    explicit TAttachmentManager(QObject* parent = nullptr);

    // The attachment folder, ending in "/"; when empty, the program folder's "attach/".
    const std::string& AttachmentDirectory();
    // Stores the folder and creates it.
    void SetAttachmentDirectory(const std::string& folder);

    // Makes sure "attach.idx" exists with a header; reads the last number.
    // Files of numbers past it are the parts of a check that ended before
    // its commit: they belong to no message and are removed.
    // An index that fails its own check is reported (raised) and from then
    // on left as it is: nothing is registered in it.
    void Loaded();
    // Registers Rec under the next number and returns it. An empty
    // StoragePath becomes the folder's "a" + number and StoredCopy 1.
    std::int32_t AddAttachment(TMIMEAttachment& Rec);
    void UpdateAttachment(std::int32_t N, const TMIMEAttachment& Rec);
    // A received part: registered as AddAttachment does, but its file and
    // record become durable, and the header counts it, only once
    // CommitReceived takes it, so a group of parts costs one round of syncs.
    std::int32_t AddReceived(TMIMEAttachment& Rec);
    // Rewrites the record of a received part, durable with its commit.
    void UpdateReceived(std::int32_t N, const TMIMEAttachment& Rec);
    // Makes the received parts up to number upTo durable (their files, the
    // folder, the records, then the header that counts them); those after it
    // belong to no stored message: their files go and their numbers are
    // given out again.
    void CommitReceived(std::int32_t upTo);
    // Record N; a number it does not hold gives a cleared record whose
    // StoragePath is kNotFound.
    void GetAttachment(std::int32_t N, TMIMEAttachment& Rec);
    // Copies attachment N's data to FileName, replacing it only when the copy is complete.
    void SaveAttachmentAs(std::int32_t N, const std::string& FileName);
    // A private copy of attachment N named "a" + N + "." + Ext for viewing;
    // the user's own file, uncopied, for attachments not stored here.
    void CopyAttachmentToTemp(std::int32_t N, const std::string& Ext, std::string& Path);

    // Deletes the data files of received attachments and marks their records
    // cleared; "attach.idx" and the last number stay, so no number is given
    // out twice and old messages never point at someone else's file.
    void ClearStoredFiles();

    // StoredCopy of a record whose stored file was deleted by ClearStoredFiles.
    static constexpr std::uint8_t kClearedCopy = 2;

    // The last number given out.
    std::int32_t LastNumber = 0;

private:
    std::string IndexPath();
    std::string StoredPath(std::int32_t n);
    void CheckPath(const std::string& path) const;
    // Why the index at path fails its own check, or empty.
    static std::string Problem(const std::string& path, std::int32_t last);
    // A damaged index is never written to.
    void CheckWritable();
    // Raises when attachment n's file was cleared.
    static void CheckNotCleared(std::int32_t n, const TMIMEAttachment& rec);

    // Writes record N over the old one; the index stays open for its sync.
    FileDescriptor RewriteRecord(std::int32_t N, const TMIMEAttachment& Rec);
    // Removes the files of received parts numbered past LastNumber.
    void RemoveUncounted();

    // The last number the header on disk counts, and the last received part
    // whose file is durable (a part registered by AddAttachment may count
    // received ones before their files are synced).
    std::int32_t counted_ = 0;
    std::int32_t synced_ = 0;
    std::string directory_;
    std::string damage_;
};
