/*
 * Tests where ProgramFolder and PrivateTempFolder put their folders. ProgramFolder comes from
 * ZVK_PROGRAM_DIR, or else from XDG_DATA_HOME; it ends in a slash and is created. The temp folder
 * is per user and private, and is refused when its per-user top folder is a symbolic link.
 */
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "support/ScratchEnvironment.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class ProgramFolderTest : public ScratchEnvironment {};
} // namespace

TEST_F(ProgramFolderTest, ProgramFolderFromEnvironmentEndsInSlashAndExists)
{
    ::setenv("ZVK_PROGRAM_DIR", (Dir() + "prog").c_str(), 1);
    EXPECT_EQ(ProgramFolder(), Dir() + "prog/");
    EXPECT_TRUE(Exists(Dir() + "prog"));
}

TEST_F(ProgramFolderTest, DefaultProgramFolderFollowsXdgDataHome)
{
    ::unsetenv("ZVK_PROGRAM_DIR");
    ::setenv("XDG_DATA_HOME", (Dir() + "data").c_str(), 1);
    // Without ZVK_PROGRAM_DIR, the folder is zvkmail under XDG_DATA_HOME, with a trailing slash.
    EXPECT_EQ(ProgramFolder(), Dir() + "data/zvkmail/");
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(ProgramFolderTest, TempFolderIsPrivate)
{
    const std::string temp = PrivateTempFolder();
    // The per-user part of the path is the effective user id.
    EXPECT_EQ(temp, Dir() + "run/zvkmail-" + std::to_string(::geteuid()) + "/temp/");
    struct stat st {};
    ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
    // Mode 0700: only the owner may read, write or enter it. lstat checks the folder itself, not a
    // link target.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PrivateTempFolder(), temp); // a second call finds it
}

TEST_F(ProgramFolderTest, TempFolderThatIsALinkIsRefused)
{
    const std::string top = Dir() + "run/zvkmail-" + std::to_string(::geteuid());
    ::mkdir((Dir() + "elsewhere").c_str(), 0700);
    // The per-user folder is made a link to another folder. PrivateTempFolder must throw, and must
    // create nothing through the link.
    ASSERT_EQ(::symlink((Dir() + "elsewhere").c_str(), top.c_str()), 0);
    EXPECT_THROW(PrivateTempFolder(), EInOutError);
    EXPECT_FALSE(Exists(Dir() + "elsewhere/temp"));
}
