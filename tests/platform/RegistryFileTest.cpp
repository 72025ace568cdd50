/*
 * Tests RegistryFile, which reads and updates a registry text file at one path. A missing file
 * reads as an empty tree. A written file and its folder are private. A file that does not parse is
 * never overwritten. Updates from several objects or processes on the same file are merged so that
 * none is lost.
 */
#include "platform/AppError.h"
#include "platform/RegistryFile.h"
#include "support/ScratchEnvironment.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RegistryFileTest : public ScratchEnvironment {};

// Sets a DWord value through Update, whose callback receives the tree to change. CreateKey makes
// the key and its parents when they are missing.
void Put(RegistryFile& f, const std::string& key, const std::string& name, std::int32_t n)
{
    f.Update([&](RegistryTree& t) {
        RegistryValue v;
        v.Name = name;
        v.Kind = RegistryKind::DWord;
        v.Number = n;
        t.CreateKey(key).SetValue(v);
    });
}

} // namespace

TEST_F(RegistryFileTest, MissingFileIsAnEmptyTree)
{
    // Neither the file nor its folder exists, yet Read succeeds and gives a tree with no keys.
    RegistryFile f(Dir() + "none/registry.reg");
    EXPECT_TRUE(f.Read()->Keys().empty());
}

TEST_F(RegistryFileTest, WrittenFileAndFolderArePrivate)
{
    RegistryFile f(Dir() + "cfg/zvkmail/registry.reg");
    Put(f, "K", "a", 1);
    struct stat st {};
    ASSERT_EQ(::stat(f.Path().c_str(), &st), 0);
    // The file gets mode 0600, and the folders missing before the first write get 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((Dir() + "cfg/zvkmail").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryFileTest, ABrokenFileIsReportedAndNeverOverwritten)
{
    const std::string path = Dir() + "registry.reg";
    // The string value has no closing quote, so parsing fails.
    const std::string broken = "REGEDIT4\r\n[K]\r\n\"a\"=\"unterminated\r\n";
    WriteFile(path, broken);
    RegistryFile f(path);
    EXPECT_THROW(f.Read(), ERegistryError);
    // An update reads the file before writing, so it throws too, and the broken bytes stay as they
    // were.
    EXPECT_THROW(Put(f, "K", "b", 2), ERegistryError);
    EXPECT_EQ(ReadFile(path), broken);
}

TEST_F(RegistryFileTest, SeesChangesMadeByAnotherWriter)
{
    RegistryFile a(Dir() + "registry.reg");
    RegistryFile b(Dir() + "registry.reg");
    Put(a, "K", "x", 1);
    EXPECT_NE(b.Read()->FindKey("K"), nullptr);
    Put(b, "K", "y", 2);
    Put(a, "K", "z", 3); // a must not write back its stale view
    const auto tree = a.Read();
    // x from a, y from b, z from a again: all 3 values are there. So a reread the file before
    // adding z, instead of writing its stale view.
    EXPECT_EQ(tree->FindKey("K")->Values().size(), 3u);
}

TEST_F(RegistryFileTest, ABatchLandsOnWhatAnotherWriterWroteMeanwhile)
{
    RegistryFile a(Dir() + "registry.reg");
    RegistryFile b(Dir() + "registry.reg");
    Put(a, "K", "x", 1);
    // Each batch adds an empty value named after its case to key K.
    const auto batch = [](const std::string& name) {
        return [name](RegistryTree& t) {
            RegistryValue v;
            v.Name = name;
            t.CreateKey("K").SetValue(v);
        };
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& v : a.Read()->FindKey("K")->Values())
            out.push_back(v.Name);
        return out;
    };
    struct Case {
        const char* name;
        bool otherWrites;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"alone", false, {"x", "alone"}},
        {"with-another-writer", true, {"x", "alone", "other", "with-another-writer"}},
    };
    for (const auto& c : cases) {
        const auto basis = a.Read();
        // A copy of the basis with this case's batch already applied, as a caller would prepare it
        // before writing.
        auto changed = std::make_shared<RegistryTree>(*basis);
        batch(c.name)(*changed);
        if (c.otherWrites)
            Put(b, "K", "other", 2);
        a.Update(batch(c.name), basis, changed);
        // When nobody else wrote, the result is the changed tree. When b wrote in between, b's
        // "other" is kept and the batch is applied on top of it, so it comes last.
        EXPECT_EQ(names(), c.expected) << c.name;
    }
}

// Four forked processes each write 25 distinct names under one key. All 100 must be in the file,
// so updates from different processes must not overwrite each other.
TEST_F(RegistryFileTest, ConcurrentProcessesLoseNoWrites)
{
    const std::string path = Dir() + "registry.reg";
    constexpr int kProcesses = 4, kWrites = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RegistryFile f(path);
            for (int i = 0; i < kWrites; ++i)
                Put(f, "K", "p" + std::to_string(p) + "_" + std::to_string(i), i);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child that failed an assertion still exits 0, so only a crash or an abnormal end shows
        // up here; the final count checks the writes.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryFile f(path);
    const auto tree = f.Read();
    ASSERT_NE(tree->FindKey("K"), nullptr);
    EXPECT_EQ(tree->FindKey("K")->Values().size(), std::size_t(kProcesses * kWrites));
}
