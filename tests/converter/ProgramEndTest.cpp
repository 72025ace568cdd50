// The utility itself (offscreen, as a child process) is ended by a
// termination signal at any moment of its start as its Close button ends
// it: status 0, and every file stays as it was.
#include "ScratchEnvironment.h"
#include "StartedProgram.h"

#include <filesystem>
#include <map>

namespace {

// Nobody is there to click: the utility is gone within this (generous for a
// loaded machine; an end that waits for a click never comes).
constexpr int kEndLimitMs = 15000;

class FenlowEndTest : public ScratchEnvironment, public ::testing::WithParamInterface<const char*> {
protected:
    // Every file of the test's folder with its bytes, the reports left out.
    std::map<std::string, std::string> Files()
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Dir()))
            if (e.is_regular_file() && e.path().parent_path().filename() != "reports")
                files[e.path().string()] = ReadFile(e.path().string());
        return files;
    }
};

TEST_P(FenlowEndTest, EndsWithStatusZeroAndEveryFileAsItWas)
{
    WriteFile(Dir() + "In.mbx", "From someone\r\nSubject: kept\r\n\r\ntext\r\n");
    const auto before = Files();
    StartedProgram fenlow(ZVK_FENLOW_BINARY, Dir() + "reports");
    ASSERT_TRUE(fenlow.Start(GetParam())); // it waits there until it is signalled
    ASSERT_TRUE(fenlow.WaitFor(GetParam()));
    EXPECT_TRUE(fenlow.Terminate(kEndLimitMs));
    EXPECT_EQ(Files(), before);
}

INSTANTIATE_TEST_SUITE_P(Points, FenlowEndTest,
                         ::testing::Values("start",       // before the application object exists
                                           "application", // before the window is made
                                           "running"),    // the window shown, no job
                         [](const auto& info) { return std::string(info.param); });

} // namespace
