/*
 * Gives each test its own temporary folder, points the settings file, program folder, runtime
 * folder and system bus address into it through environment variables, and deletes the folder
 * afterwards. The static helpers write, read and check files there as raw bytes.
 */
#include "ScratchEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

void ScratchEnvironment::SetUp()
{
    std::string templ = (std::filesystem::temp_directory_path() / "zvktest-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so templ becomes the name of the folder it made; a
    // failed call ends SetUp before any variable is set.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ + "/";
    ::setenv("ZVK_REGISTRY", RegistryPath().c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", ProgramDir().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ + "run").c_str(), 1);
    // No test reaches the machine's own system bus: dial-up is absent unless a
    // test starts NetworkManager's stand-in.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir_ + "no-system-bus").c_str(), 1);
    ::unsetenv("ZVK_PASSWORD_KEY");
    std::filesystem::create_directories(dir_ + "run");
}

void ScratchEnvironment::TearDown()
{
    std::error_code ec;
    // Errors go into ec instead of being thrown, so a removal that fails does not throw out of
    // teardown.
    std::filesystem::remove_all(dir_, ec);
}

void ScratchEnvironment::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ScratchEnvironment::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ScratchEnvironment::Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing; on error it
    // gives a status that exists() reports as false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
