/*
 * Tests that Launcher::Start passes a program's arguments unchanged, that it reports a program it
 * cannot find, and that AbsolutePath returns absolute paths unchanged and makes relative ones
 * absolute.
 */
#include "platform/Launcher.h"
#include "support/ScratchEnvironment.h"

#include <chrono>
#include <thread>

namespace {
class LauncherTest : public ScratchEnvironment {};
} // namespace

TEST_F(LauncherTest, ArgumentsReachTheProgramVerbatim)
{
    const std::string out = Dir() + "args.txt";
    // With sh -c, out becomes $0, and every later argument is printed on its own line. Spaces,
    // ';', '$(...)' and '*' must arrive as plain text. The script writes to a temporary file and
    // renames it, so out appears only when it is complete.
    const std::vector<std::string> args = {
        "-c", "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out, "a b", "; rm -rf /", "$(id)", "*"};
    std::string error;
    ASSERT_TRUE(Launcher::Start("/bin/sh", args, &error)) << error;
    // Start does not wait for the program. This polls up to 200 times 10 ms, about two seconds,
    // for the file.
    for (int i = 0; i < 200 && !Exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(out), "a b\n; rm -rf /\n$(id)\n*\n");
}

TEST_F(LauncherTest, MissingProgramIsReported)
{
    std::string error;
    EXPECT_FALSE(Launcher::Start("no-such-program-zvk", {}, &error));
    EXPECT_NE(error.find("no-such-program-zvk"), std::string::npos);
    // An empty program name fails as well.
    EXPECT_FALSE(Launcher::Start("", {}, &error));
}

TEST_F(LauncherTest, FileArgumentsAreAbsolute)
{
    EXPECT_EQ(Launcher::AbsolutePath("/x/y"), "/x/y");
    EXPECT_EQ(Launcher::AbsolutePath("y").front(), '/');
}
