// `make run` starts the client after building the two programs alone;
// `make test` builds everything, since the suite needs every target.
#include "support/ScratchEnvironment.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks which commands the make targets would run, without running any of them.
class MakeTargetsTest : public ScratchEnvironment {
protected:
    // The lines make would run for target, run nowhere (a dry run into a scratch build folder).
    std::vector<std::string> DryRun(const std::string& target)
    {
        // -n prints the commands without executing them, -s keeps make's own messages out, -C uses
        // the source tree, and BUILD points into the scratch folder. stderr is discarded, so only
        // the commands are read.
        const std::string command = "make -n -s -C '" ZVK_SOURCE_DIR "' BUILD='" + Dir() + "build' " + target +
                                    " 2>/dev/null";
        std::vector<std::string> lines;
        FILE* out = ::popen(command.c_str(), "r");
        // If popen fails, the result is an empty list, and the assertions on its contents fail.
        if (!out)
            return lines;
        std::string text;
        char buffer[4096];
        // Reads all of make's output before closing the pipe. make must exit with status 0.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        EXPECT_EQ(::pclose(out), 0) << command;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Keeps only the lines that invoke "cmake --build".
    static std::vector<std::string> BuildLines(const std::vector<std::string>& lines)
    {
        std::vector<std::string> builds;
        for (const auto& l : lines)
            if (l.find("cmake --build") != std::string::npos)
                builds.push_back(l);
        return builds;
    }

    // True when any line contains `part` as a substring.
    static bool Has(const std::vector<std::string>& lines, const std::string& part)
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(MakeTargetsTest, RunBuildsTheTwoProgramsOnlyAndTestBuildsEverything)
{
    const auto run = DryRun("run");
    EXPECT_TRUE(Has(run, "tools/install-deps")) << "run installs what is missing first";
    const auto runBuilds = BuildLines(run);
    // `run` must build once, naming both programs with --target. `test` must build once with no
    // --target, so every target is built, and then run ctest.
    ASSERT_EQ(runBuilds.size(), 1u);
    EXPECT_NE(runBuilds[0].find("--target"), std::string::npos) << runBuilds[0];
    EXPECT_NE(runBuilds[0].find("ZvkMail32"), std::string::npos) << runBuilds[0];
    EXPECT_NE(runBuilds[0].find("Fenlow"), std::string::npos) << runBuilds[0];
    EXPECT_TRUE(Has(run, "client/ZvkMail32")) << "and then starts the client";

    const auto test = DryRun("test");
    EXPECT_TRUE(Has(test, "tools/install-deps"));
    const auto testBuilds = BuildLines(test);
    ASSERT_EQ(testBuilds.size(), 1u);
    EXPECT_EQ(testBuilds[0].find("--target"), std::string::npos) << "the suite needs every target: " << testBuilds[0];
    EXPECT_TRUE(Has(test, "ctest"));
}

} // namespace
