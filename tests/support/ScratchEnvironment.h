#pragma once
// A private scratch folder per test, with the settings file, the program
// folder and the runtime folder pointed into it.

#include <gtest/gtest.h>
#include <string>

class ScratchEnvironment : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Folder of this test, ending in "/".
    const std::string& Dir() const { return dir_; }
    std::string RegistryPath() const { return dir_ + "registry.reg"; }
    std::string ProgramDir() const { return dir_ + "program/"; }

    static void WriteFile(const std::string& path, const std::string& bytes);
    static std::string ReadFile(const std::string& path);
    static bool Exists(const std::string& path);

private:
    std::string dir_;
};
