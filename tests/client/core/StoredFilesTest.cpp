// The client's stored files as they lie on disk: what stands under a stored
// file's name when it is no file at all, the modes rewritten files get, and
// the scratch copies a killed rewrite leaves behind.

#include "client/core/IdentifierListFile.h"
#include "client/core/Signature.h"
#include "client/core/SpellingSetup.h"
#include "client/core/StaleScratch.h"
#include "platform/AppError.h"
#include "platform/FileDescriptor.h"
#include "platform/PosixFile.h"
#include "platform/RegistryFile.h"
#include "platform/TextFile.h"
#include "store/MailboxPair.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TMimeManager.h"
#include "tests/support/ScratchEnvironment.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The mailbox and attach folders are made here so that each reader reaches the name it opens, and
// the test can plant a non-regular file under that name.
class StoredFilesTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        std::filesystem::create_directories(ProgramDir() + "mailbox");
        std::filesystem::create_directories(ProgramDir() + "attach");
    }
};

// Runs read; should it hang in a FIFO, a writer comes after a generous bound
// and ends the wait, so the test fails instead of blocking. True when read
// came back without that help.
bool ReturnsWithoutAWriter(const std::string& fifo, const std::function<void()>& read)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> helped{false};
    // Opening a FIFO to read blocks until a writer opens it. After 30 seconds without done, the
    // watchdog opens it to write, non-blocking, which lets a waiting reader go on, and its close
    // gives that reader end of file.
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        // Set before the open, so helped is already true by the time the reader returns; join()
        // below orders this write before the read at the return.
        helped = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    // The exception path also sets done and joins, because a std::thread destroyed while still
    // joinable calls std::terminate.
    try {
        read();
    } catch (...) {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        watchdog.join();
        throw;
    }
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    return !helped;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
    // the result compares with plain modes such as 0600.
    return st.st_mode & 07777;
}

} // namespace

// Each reader meets each kind of non-regular entry under its file name. It must throw EInOutError
// carrying NotRegularFileText of that path, and it must do so without the watchdog's help. When
// nothing is thrown, text stays empty and the comparison fails.
TEST_F(StoredFilesTest, WhatIsNoRegularFileIsRefusedAtOnceWithItsName)
{
    const std::string program = ProgramDir(), mailbox = program + "mailbox/", attach = program + "attach/";
    struct Reader {
        const char* name;
        std::string path;
        std::function<void()> read;
    } readers[] = {
        {"settings-file", RegistryPath(), [&] { RegistryFile(RegistryPath()).Read(); }},
        {"address-book", program + "address.bk", [&] { TAddressBook().SetDirectory(program); }},
        {"mime-table", program + "mime.def", [&] { TMimeManager table(program + "mime.def"); }},
        {"attachment-index", attach + "attach.idx",
         [&] {
             TAttachmentManager store;
             store.SetAttachmentDirectory(attach);
             store.Loaded();
         }},
        {"mailbox-index", mailbox + "inbox.idx", [&] { MailboxPair(mailbox, "inbox").ReadHeader(); }},
        {"identifier-list-append", mailbox + "uidl.lst",
         [&] { IdentifierListFile::Append(mailbox + "uidl.lst", {"a"}); }},
        // Read as empty, the list would have the whole server fetched again.
        {"identifier-list-load", mailbox + "uidl3.lst", [&] { IdentifierListFile::Load(mailbox + "uidl3.lst"); }},
        {"spelling-setup", program + "zvkspell.cfg", [&] { SpellingSetup::Load(program + "zvkspell.cfg"); }},
        {"signature", program + "signatur.def",
         [&] {
             TSettingsVariables s;
             s.Options.UseSignature = true;
             try {
                 LoadSignature(program, s);
             } catch (...) {
                 // A failed load must not switch the signature setting off.
                 EXPECT_TRUE(s.Options.UseSignature) << "the setting stays";
                 throw;
             }
         }},
    };
    struct Kind {
        const char* name;
        std::function<void(const std::string&)> plant;
    } kinds[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link-to-dev-null", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
    };
    for (const auto& k : kinds) {
        for (const auto& r : readers) {
            SCOPED_TRACE(std::string(k.name) + " as " + r.name);
            k.plant(r.path);
            std::string text;
            const bool alone = ReturnsWithoutAWriter(r.path, [&] {
                try {
                    r.read();
                } catch (const EInOutError& e) {
                    text = e.what();
                }
            });
            EXPECT_TRUE(alone);
            EXPECT_EQ(text, NotRegularFileText(r.path));
            // Removes the link or the empty folder itself, not a link's target, so the next reader
            // starts with nothing planted.
            std::filesystem::remove(r.path);
        }
    }
}

TEST_F(StoredFilesTest, ADeviceIsRefusedBeforeAnythingIsRead)
{
    const std::string link = Dir() + "zero";
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    // Reading /dev/zero never reaches end of file, so the link must be refused when it is opened,
    // for reading, for writing and for creating-appending alike.
    for (const int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_APPEND | O_CREAT}) {
        SCOPED_TRACE(flags);
        try {
            FileDescriptor f(link, flags);
            ADD_FAILURE() << "opened";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.what(), NotRegularFileText(link));
        }
    }
}

TEST_F(StoredFilesTest, AMissingIdentifierListIsAnEmptyOne)
{
    EXPECT_TRUE(IdentifierListFile::Load(ProgramDir() + "mailbox/uidl.lst").empty());
}

TEST_F(StoredFilesTest, RewrittenFilesArePrivateAndAStricterModeIsKept)
{
    // With umask 022 a new file would be 0644, so a result of 0600 shows that the writers set the
    // mode themselves. A mode already stricter, like 0400, is kept.
    const mode_t oldMask = ::umask(022);
    const std::string path = Dir() + "list.txt";
    struct Row {
        const char* name;
        int before; // mode of the file before the rewrite, -1 for none
        mode_t after;
    } rows[] = {
        {"new-file", -1, 0600},
        {"private-file-stays-private", 0600, 0600},
        {"readable-file-becomes-private", 0644, 0600},
        {"read-only-file-stays-read-only", 0400, 0400},
    };
    const std::function<void(const std::string&)> writers[] = {
        [](const std::string& p) {
            WriteTextLines(p, {"a", "b"});
        },
        [](const std::string& p) { ReplaceFileAtomically(p, "bytes"); },
    };
    for (const auto& write : writers) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            ::unlink(path.c_str());
            if (r.before >= 0) {
                WriteFile(path, "old");
                ASSERT_EQ(::chmod(path.c_str(), mode_t(r.before)), 0);
            }
            write(path);
            EXPECT_EQ(ModeOf(path), r.after);
        }
    }
    ::umask(oldMask);
}

TEST_F(StoredFilesTest, AFolderThatCannotBeFlushedIsReported)
{
    // A folder one may write in but not open: the rename lands, the flush cannot.
    const std::string folder = Dir() + "shut";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The mode changes and the switch of user happen in a child, so the test process keeps its own
    // user and the folder stays removable. The child ends with _exit, which does not run the
    // parent's exit handlers a second time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root opens any folder: the child gives up root for a plain user first.
        if (::geteuid() == 0 && (::chmod(Dir().c_str(), 0711) != 0 || ::chown(folder.c_str(), 65534, 65534) != 0 ||
                                 ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // Mode 0300 allows writing and entering the folder but not reading it, so the file lands
        // by rename while opening the folder to flush it fails.
        if (::chmod(folder.c_str(), 0300) != 0)
            ::_exit(3);
        try {
            ReplaceFileAtomically(folder + "/file", "bytes");
        } catch (const EInOutError& e) {
            ::_exit(e.Path == folder ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: nothing reported, 2: another path, 3: no plain user";
}

// Only a known file name, followed by ".zvk-scratch-" and exactly six letters or digits, counts as
// a scratch copy. A suffix of five with a dash, of seven or of none, a missing base name, an
// unknown base such as notes.txt or inbox.mbx, and a file in another folder are all kept. Settings
// copies with the old scratch text are kept as well, so the sweep cannot go by a file's content.
TEST_F(StoredFilesTest, OnlyOurOwnStaleScratchCopiesGoAtStartUp)
{
    const std::string program = ProgramDir(), mailbox = program + "mailbox/";
    const std::string reg = RegistryPath();
    const std::string settingsText = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n";
    // The scratch copies a killed rewrite leaves: our marked names.
    const std::string removed[] = {
        program + "address.bk.zvk-scratch-Ab3xYz",        program + "mime.def.zvk-scratch-q9ZZ01",
        program + "signatur.def.zvk-scratch-aaaaaa",      program + "zvkspell.cfg.zvk-scratch-Q1w2E3",
        program + "zvkspell.udt.zvk-scratch-backup",      mailbox + "inbox.fil.zvk-scratch-k2J4m0",
        mailbox + "uidl.lst.zvk-scratch-Zz09aB",          mailbox + "KillFile.zvk-scratch-p0O9i8",
        program + "attach/attach.idx.zvk-scratch-B7c6D5", reg + ".zvk-scratch-xY7kQ2",
    };
    // A person's own files, and what is not ours to judge.
    const std::string kept[] = {
        program + "address.bk",
        program + "address.bk.backup",
        program + "address.bk.old",
        program + "mime.def.before",
        program + "signatur.def.Ab3xYz",
        mailbox + "uidl.lst.backup",
        mailbox + "KillFile.before",
        program + "address.bk.zvk-scratch-Ab3x-z",
        program + "address.bk.zvk-scratch-Ab3xYz1",
        program + "address.bk.zvk-scratch-",
        program + ".zvk-scratch-Ab3xYz",
        program + "notes.txt.zvk-scratch-Ab3xYz",
        mailbox + "inbox.mbx.zvk-scratch-Ab3xYz",
        reg + ".lock.zvk-scratch-Ab3xYz",
        Dir() + "other.reg.zvk-scratch-Ab3xYz",
    };
    // Copies of the settings file a person made: the same text as our old scratch copies had.
    const std::string keptSettings[] = {reg + ".backup", reg + ".Ab3xYz"};
    for (const auto& p : removed)
        WriteFile(p, "scratch");
    for (const auto& p : kept)
        WriteFile(p, "keep");
    for (const auto& p : keptSettings)
        WriteFile(p, settingsText);
    // A link of a scratch name is not ours to follow or remove, nor another user's file.
    const std::string link = program + "mime.def.zvk-scratch-L1nk00";
    ASSERT_EQ(::symlink((program + "address.bk").c_str(), link.c_str()), 0);
    const std::string others = program + "address.bk.zvk-scratch-0ther1";
    WriteFile(others, "keep");
    // Handing the file to another user needs root, so that case is checked only when the test runs
    // as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }

    RemoveStaleScratchCopies(program);

    for (const auto& p : removed)
        EXPECT_FALSE(Exists(p)) << p;
    for (const auto& p : kept)
        EXPECT_EQ(ReadFile(p), "keep") << p;
    for (const auto& p : keptSettings)
        EXPECT_EQ(ReadFile(p), settingsText) << p;
    struct stat st {};
    EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_EQ(ReadFile(program + "address.bk"), "keep");
    if (root) {
        EXPECT_EQ(ReadFile(others), "keep");
    }
}

// Each row's write is watched for the names it creates. The last name that starts with the file's
// name and a dot, other than its lock file, is taken as the scratch copy, planted again and
// offered to the sweep.
TEST_F(StoredFilesTest, EveryRewriteGoesThroughAMarkedScratchCopyThatTheSweepTakesBack)
{
    // A rewrite killed after its scratch copy was made leaves that name; the
    // name it really uses must be one the start-up sweep removes.
    const std::string program = ProgramDir();
    struct Row {
        const char* name;
        std::string path;
        std::function<void()> write;
    } rows[] = {
        {"text-file", program + "signatur.def",
         [&] {
             WriteTextLines(program + "signatur.def", {"-- ", "Ann"});
         }},
        {"identifier-list", program + "mailbox/uidl.lst",
         [&] {
             IdentifierListFile::Save(program + "mailbox/uidl.lst", {"a", "b"});
         }},
        {"settings-file", RegistryPath(), [&] { RegistryFile(RegistryPath()).Update([](RegistryTree&) {}); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The file name is what follows the folder and its separating slash.
        const std::string folder = FolderOfPath(r.path), file = r.path.substr(folder.size() + 1);
        // The scratch copy is watched for as it is made: a hook on the folder.
        std::string seen;
        {
            const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(in, 0);
            ASSERT_GE(::inotify_add_watch(in, folder.c_str(), IN_CREATE), 0);
            r.write();
            // Aligned so that each record can be read in place as an inotify_event.
            alignas(inotify_event) char buf[8192];
            // The descriptor is non-blocking, so the loop ends once the queued events are read.
            for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;)
                for (char* at = buf; at < buf + n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(at);
                    const std::string name = ev->len ? ev->name : "";
                    if (name.rfind(file + ".", 0) == 0 && name != file + ".lock")
                        seen = name;
                    // Each record is its header followed by len bytes of padded name. A len of 0
                    // means the event carries no name.
                    at += sizeof(inotify_event) + ev->len;
                }
            ::close(in);
        }
        // An empty name means the write made no marked copy in that folder.
        ASSERT_FALSE(seen.empty());
        WriteFile(folder + "/" + seen, "left by a killed rewrite");
        RemoveStaleScratchCopies(program);
        EXPECT_FALSE(Exists(folder + "/" + seen)) << seen;
    }
}
