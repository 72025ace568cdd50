// The attachment register "attach.idx", stored files, saving and copies for viewing.

#include "platform/AppError.h"
#include "platform/PosixFile.h"
#include "store/TAttachmentManager.h"
#include "tests/support/ScratchEnvironment.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Each test starts from the default manager after Loaded. Loaded sets up the attachment folder
// under the program directory with an empty index.
class AttachmentManagerTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        store.Loaded();
    }
    std::string Folder() { return store.AttachmentDirectory(); }
    std::string Index() { return ReadFile(Folder() + "attach.idx"); }
    // Little-endian four-byte encoding of v, low byte first, so 3 becomes the bytes 3, 0, 0, 0.
    static std::string Le32(std::int32_t v)
    {
        std::string b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((std::uint32_t(v) >> (8 * i)) & 0xff);
        return b;
    }
    // An index header: 928 zero bytes, the size of one record, with the given last number at
    // offset 624.
    static std::string HeaderWith(std::int32_t last)
    {
        std::string h(928, '\0');
        h.replace(624, 4, Le32(last));
        return h;
    }
    // A received part of the given bytes, stored under its new number.
    std::int32_t Received(const std::string& data, TMIMEAttachment* out = nullptr)
    {
        // AddAttachment hands out the number and the storage path. The data is then written to
        // that path and the record updated with its size, in that order because the path is only
        // known after adding.
        TMIMEAttachment rec;
        rec.FileName = "picture.gif";
        rec.ContentType = "image/gif";
        const std::int32_t n = store.AddAttachment(rec);
        WriteFile(rec.StoragePath, data);
        rec.Size = std::int32_t(data.size());
        store.UpdateAttachment(n, rec);
        if (out)
            *out = rec;
        return n;
    }

    TAttachmentManager store;
};

// Loaded checks the header against the records that follow and a stored string against its field.
// On failure it raises EInOutError naming the file and the reason. The manager then refuses to
// add, so the damaged index keeps its bytes.
TEST_F(AttachmentManagerTest, AnIndexThatFailsItsCheckIsReportedOnceAndNeverWritten)
{
    std::string badRecord(928, '\0');
    badRecord[256] = char(200); // a content type of 200 bytes in a field of 80
    struct Row {
        const char* name;
        std::string index;
        std::string why;
    };
    const std::string record(928, '\0');
    // The record count is the number of whole records after the header, and a partial tail is not
    // counted. So 3 records plus 100 bytes count as 3, and a last number of 4 is too high; the
    // last number may not exceed the count.
    const std::vector<Row> rows = {
        {"negative-last-number", HeaderWith(-5), ": its last number is -5."},
        {"last-number-past-its-records", HeaderWith(3) + record, ": its last number is 3 but it holds 1 record."},
        {"last-number-one-past-its-records", HeaderWith(4) + record + record + record + std::string(100, '\0'),
         ": its last number is 4 but it holds 3 records."},
        {"string-longer-than-its-field", HeaderWith(1) + badRecord, ": record 1: "},
    };
    for (const auto& row : rows) {
        WriteFile(Folder() + "attach.idx", row.index);
        TAttachmentManager damaged;
        try {
            damaged.Loaded();
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(Folder() + "attach.idx"), std::string::npos) << row.name << e.what();
            EXPECT_NE(std::string(e.what()).find(row.why), std::string::npos) << row.name << e.what();
        }
        TMIMEAttachment rec;
        EXPECT_THROW(damaged.AddAttachment(rec), EInOutError) << row.name;
        EXPECT_EQ(Index(), row.index) << row.name;
    }
}

TEST_F(AttachmentManagerTest, AFreshFolderGetsAHeaderAndNumbersFromOne)
{
    // With no index present, Loaded creates the folder attach/ under the program directory and
    // writes a header holding last number 0.
    EXPECT_EQ(Folder(), ProgramDir() + "attach/");
    EXPECT_EQ(Index(), std::string(928, '\0'));
    TMIMEAttachment rec;
    rec.FileName = "x.txt";
    // Numbers start at 1. A record with no path of its own becomes a stored copy named "a" plus
    // its number.
    EXPECT_EQ(store.AddAttachment(rec), 1);
    EXPECT_EQ(rec.StoragePath, Folder() + "a1");
    EXPECT_EQ(rec.StoredCopy, 1);
    const auto bytes = rec.Encode();
    // Record n sits at byte 928 × n, after the header, so one record makes the index 1856 bytes.
    EXPECT_EQ(Index(), HeaderWith(1) + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(Index().size(), 1856u);
}

TEST_F(AttachmentManagerTest, ShortOrEmptyIndexesAreGivenAFreshHeader)
{
    // Both an empty index and one shorter than a header are replaced with a fresh header, and
    // numbering restarts.
    for (const std::string& contents : {std::string(), std::string(500, 'x')}) {
        WriteFile(Folder() + "attach.idx", contents);
        TAttachmentManager other;
        other.SetAttachmentDirectory(Folder());
        other.Loaded();
        EXPECT_EQ(other.LastNumber, 0);
        EXPECT_EQ(Index(), std::string(928, '\0'));
        TMIMEAttachment rec;
        EXPECT_EQ(other.AddAttachment(rec), 1);
    }
}

TEST_F(AttachmentManagerTest, LoadedReadsTheLastNumber)
{
    Received("a");
    Received("b");
    TAttachmentManager other;
    // The missing final slash is added.
    other.SetAttachmentDirectory(ProgramDir() + "attach"); // no final "/"
    EXPECT_EQ(other.AttachmentDirectory(), Folder());
    other.Loaded();
    EXPECT_EQ(other.LastNumber, 2);
}

TEST_F(AttachmentManagerTest, AUsersOwnFileKeepsItsPathAndIsNotCopied)
{
    const std::string own = Dir() + "my file.pdf";
    WriteFile(own, "mine");
    TMIMEAttachment rec;
    rec.StoragePath = own;
    // A record that arrives with its own StoragePath is the user's file. Its StoredCopy is 0, the
    // path is kept, and viewing uses the file itself rather than a copy.
    const std::int32_t n = store.AddAttachment(rec);
    EXPECT_EQ(rec.StoredCopy, 0);
    TMIMEAttachment back;
    store.GetAttachment(n, back);
    EXPECT_EQ(back.StoragePath, own);
    std::string path;
    store.CopyAttachmentToTemp(n, "pdf", path);
    EXPECT_EQ(path, own);
}

TEST_F(AttachmentManagerTest, NumbersItDoesNotHoldGiveAClearedRecord)
{
    TMIMEAttachment first;
    Received("data", &first);
    // 0 and -1 lie below the first number, and 2 and 1000 lie above the last, which is 1 here.
    for (std::int32_t n : {0, -1, 2, 1000}) {
        TMIMEAttachment rec = first;
        // GetAttachment overwrites the whole passed-in record with a cleared one whose path is the
        // not-found text.
        store.GetAttachment(n, rec);
        TMIMEAttachment expected;
        expected.StoragePath = "ZVK: file not found";
        EXPECT_EQ(rec, expected) << n;
        EXPECT_THROW(store.SaveAttachmentAs(n, Dir() + "out"), EInOutError) << n;
        std::string path;
        EXPECT_THROW(store.CopyAttachmentToTemp(n, "gif", path), EInOutError) << n;
    }
    EXPECT_FALSE(Exists(Dir() + "out"));
    // UpdateAttachment raises instead for a number out of range, and the header is left as it was.
    EXPECT_THROW(store.UpdateAttachment(0, first), ERangeError);
    EXPECT_EQ(Index().substr(0, 928), HeaderWith(1));
}

TEST_F(AttachmentManagerTest, StoredCopiesArePathedByTheirNumberNotByTheFile)
{
    const std::int32_t n = Received("real");
    // A register whose record claims a path elsewhere.
    std::string idx = Index();
    const std::string evil = Dir() + "evil";
    WriteFile(evil, "planted");
    // The storage path's length byte sits at offset 669 of record n, with its characters right
    // after.
    idx[928 * n + 669] = char(evil.size());
    idx.replace(928 * n + 670, evil.size(), evil);
    WriteFile(Folder() + "attach.idx", idx);
    TMIMEAttachment rec;
    store.GetAttachment(n, rec);
    // The path of a stored copy is rebuilt from the folder and the number, ignoring the path held
    // in the record, so saving reads the real file.
    EXPECT_EQ(rec.StoragePath, Folder() + "a" + std::to_string(n));
    store.SaveAttachmentAs(n, Dir() + "saved");
    EXPECT_EQ(ReadFile(Dir() + "saved"), "real");
}

TEST_F(AttachmentManagerTest, PathsThatDoNotFitAreRefused)
{
    TMIMEAttachment rec;
    // A 256-character path does not fit the record's path field, so AddAttachment raises and the
    // index does not grow.
    rec.StoragePath = "/" + std::string(255, 'p');
    EXPECT_THROW(store.AddAttachment(rec), ERangeError);
    EXPECT_EQ(Index().size(), 928u);

    TAttachmentManager deep;
    // A folder so deep that its "a" file path overflows the field is refused the same way.
    deep.SetAttachmentDirectory(Dir() + std::string(250, 'd') + "/");
    deep.Loaded();
    TMIMEAttachment stored;
    EXPECT_THROW(deep.AddAttachment(stored), ERangeError);
}

TEST_F(AttachmentManagerTest, SaveCopiesTheDataAndReplacesTheTargetWhole)
{
    std::string data(5000, '\0');
    // Multiplying by 7 walks through every byte value, so any lost or reordered byte shows in the
    // comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    const std::int32_t n = Received(data);
    WriteFile(Dir() + "target", "old contents");
    store.SaveAttachmentAs(n, Dir() + "target");
    EXPECT_EQ(ReadFile(Dir() + "target"), data);
    struct stat st {};
    ::stat((Dir() + "target").c_str(), &st);
    // The saved file carries no execute permission bits.
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(AttachmentManagerTest, AMissingSourceLeavesTheTargetAlone)
{
    const std::int32_t n = Received("gone");
    ::unlink((Folder() + "a" + std::to_string(n)).c_str());
    WriteFile(Dir() + "target", "keep me");
    // When the stored file is gone, the save raises and the existing target is not touched.
    EXPECT_THROW(store.SaveAttachmentAs(n, Dir() + "target"), EInOutError);
    EXPECT_EQ(ReadFile(Dir() + "target"), "keep me");
}

TEST_F(AttachmentManagerTest, AShortWriteIsAnErrorAndTheTargetStays)
{
    const std::int32_t n = Received(std::string(5000, 'z'));
    WriteFile(Dir() + "target", "keep me");
    // The short write runs in a child process, so the file size limit does not hold for the rest
    // of the tests.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Writes past 3000 bytes fail, as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
        // process.
        rlimit limit{3000, 3000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child exits with 0 only when the save reports the failure as EInOutError. _exit
        // skips the destructors and test teardown of the copied process.
        try {
            store.SaveAttachmentAs(n, Dir() + "target");
        } catch (const EInOutError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write was not reported";
    EXPECT_EQ(ReadFile(Dir() + "target"), "keep me");
    // No file whose name begins with "target." may remain in the scratch folder after the failed
    // save.
    std::size_t leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
        leftovers += e.path().filename().string().rfind("target.", 0) == 0;
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(AttachmentManagerTest, CopiesForViewingArePrivateExclusiveAndNotExecutable)
{
    const std::int32_t n = Received("GIF89a");
    std::string first, second;
    store.CopyAttachmentToTemp(n, "gif", first);
    // The copy goes into a per-user folder under the scratch run/ folder, named by the
    // attachment's number and the given extension.
    EXPECT_EQ(first, Dir() + "run/zvkmail-" + std::to_string(::getuid()) + "/temp/a" + std::to_string(n) + ".gif");
    EXPECT_EQ(ReadFile(first), "GIF89a");
    // A second view while the first copy is still there gets its own file.
    store.CopyAttachmentToTemp(n, "gif", second);
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFile(second), "GIF89a");
    for (const auto& p : {first, second}) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        // Both copies are readable and writable by their owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    }
    // A planted link under the copy's name is not followed.
    const std::string victim = Dir() + "victim";
    WriteFile(victim, "untouched");
    ::unlink(first.c_str());
    ::unlink(second.c_str());
    ASSERT_EQ(::symlink(victim.c_str(), first.c_str()), 0);
    std::string third, fourth;
    store.CopyAttachmentToTemp(n, "gif", third);
    EXPECT_EQ(ReadFile(victim), "untouched");
    // With a link sitting at the usual name, the copy goes to another name and the linked file
    // keeps its contents.
    EXPECT_NE(third, first);
    EXPECT_EQ(ReadFile(third), "GIF89a");
    // The extension cannot lead out of the folder.
    store.CopyAttachmentToTemp(n, "../../x/gif", fourth);
    // No ".." is kept from the extension, and the copy lands in the same folder as the first one.
    EXPECT_EQ(fourth.find(".."), std::string::npos);
    EXPECT_EQ(FolderOfPath(fourth) + "/", FolderOfPath(first) + "/");
}
} // namespace

TEST_F(AttachmentManagerTest, ClearingDeletesOnlyReceivedFilesAndKeepsTheNumbering)
{
    const std::int32_t first = Received("first");
    TMIMEAttachment own;
    own.FileName = "report.pdf";
    own.StoragePath = Dir() + "report.pdf";
    WriteFile(own.StoragePath, "the user's own file");
    const std::int32_t sent = store.AddAttachment(own);
    const std::int32_t second = Received("second");
    WriteFile(Folder() + "notes.txt", "not an attachment");

    // ClearStoredFiles deletes the files of stored copies. The user's own file and unrelated files
    // in the folder stay, and neither the last number nor the index size changes.
    store.ClearStoredFiles();
    EXPECT_EQ(store.LastNumber, 3);
    EXPECT_FALSE(Exists(Folder() + "a" + std::to_string(first)));
    EXPECT_FALSE(Exists(Folder() + "a" + std::to_string(second)));
    EXPECT_EQ(ReadFile(own.StoragePath), "the user's own file");
    EXPECT_EQ(ReadFile(Folder() + "notes.txt"), "not an attachment");
    ASSERT_EQ(Index().size(), 4u * 928);
    EXPECT_EQ(Index().substr(0, 928), HeaderWith(3));

    // The cleared records say so; the sent one still points at its file.
    TMIMEAttachment rec;
    store.GetAttachment(first, rec);
    // A cleared record keeps details such as FileName, but its StoredCopy becomes kClearedCopy.
    // Viewing it raises EInOutError with "cleared" in the message, and saving it raises too.
    EXPECT_EQ(rec.StoredCopy, TAttachmentManager::kClearedCopy);
    EXPECT_EQ(rec.FileName, "picture.gif");
    std::string path;
    try {
        store.CopyAttachmentToTemp(first, "gif", path);
        ADD_FAILURE() << "a cleared attachment was copied";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("cleared"), std::string::npos) << e.what();
    }
    EXPECT_THROW(store.SaveAttachmentAs(second, Dir() + "out"), EInOutError);
    EXPECT_FALSE(Exists(Dir() + "out"));
    store.CopyAttachmentToTemp(sent, "pdf", path);
    EXPECT_EQ(path, own.StoragePath);

    // The next part gets a new number, and an old message's number still
    // names its own (cleared) record, not the new file.
    const std::int32_t next = Received("new data");
    // Numbering carries on from 3, so the old number 1 still names its cleared record and not the
    // new file.
    EXPECT_EQ(next, 4);
    store.GetAttachment(first, rec);
    EXPECT_EQ(rec.StoredCopy, TAttachmentManager::kClearedCopy);
    TAttachmentManager reopened;
    // The new last number is in the header, since a fresh load reads 4.
    reopened.Loaded();
    EXPECT_EQ(reopened.LastNumber, 4);

    // Clearing again leaves the cleared records as they are.
    store.ClearStoredFiles();
    // Clearing again also clears the stored copy added since, while the user's record keeps
    // StoredCopy 0.
    store.GetAttachment(next, rec);
    EXPECT_EQ(rec.StoredCopy, TAttachmentManager::kClearedCopy);
    store.GetAttachment(sent, rec);
    EXPECT_EQ(rec.StoredCopy, 0);
}

// With the index gone, clearing writes a fresh header with last number 0 and resets LastNumber.
TEST_F(AttachmentManagerTest, ClearingWithoutAnIndexStartsAFreshOne)
{
    Received("data");
    std::filesystem::remove(Folder() + "attach.idx");
    store.ClearStoredFiles();
    EXPECT_EQ(Index(), HeaderWith(0));
    EXPECT_EQ(store.LastNumber, 0);
}

TEST_F(AttachmentManagerTest, PartsNoCommitCountedAreRemovedAndTheirNumbersGivenOutAgain)
{
    const std::int32_t kept = Received("kept");
    // AddReceived and UpdateReceived number parts past the last committed one without moving the
    // header. CommitReceived then makes the numbers up to the given one count.
    const auto part = [&](const std::string& data) {
        TMIMEAttachment rec;
        rec.FileName = "part.bin";
        const std::int32_t n = store.AddReceived(rec);
        WriteFile(rec.StoragePath, data);
        rec.Size = std::int32_t(data.size());
        store.UpdateReceived(n, rec);
        return n;
    };
    const auto exists = [&](std::int32_t n) { return std::filesystem::exists(Folder() + "a" + std::to_string(n)); };

    // A transfer that ended: the parts of its stored message count, the cut message's go.
    const std::int32_t stored = part("stored");
    const std::int32_t cut = part("cut sh");
    // Committing 2 moves the header's last number to 2 and removes the file of part 3, which lies
    // above it.
    store.CommitReceived(stored);
    EXPECT_EQ(store.LastNumber, stored);
    EXPECT_EQ(Index().substr(0, 928), HeaderWith(stored));
    EXPECT_TRUE(exists(stored));
    EXPECT_FALSE(exists(cut));

    // A transfer that was killed before its commit: the next start removes its parts.
    const std::int32_t uncommitted = part("partial");
    // Number 3 was given up, so the next part gets it again.
    EXPECT_EQ(uncommitted, cut) << "the number of a part that was given up is given out again";
    TAttachmentManager next;
    next.SetAttachmentDirectory(Folder());
    // Loading removes the files of parts above the header's last number, left by a transfer that
    // never committed, and keeps the committed ones.
    next.Loaded();
    EXPECT_EQ(next.LastNumber, stored);
    EXPECT_FALSE(exists(uncommitted));
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(exists(stored));
    TMIMEAttachment rec;
    next.GetAttachment(stored, rec);
    EXPECT_EQ(ReadFile(rec.StoragePath), "stored");
}
