#pragma once
// Starts other programs (viewers, the browser, the recorder): always an
// argument vector, never a shell, so no text from a message can become a command.

#include <string>
#include <vector>

class Launcher {
public:
    // Starts program with args, detached. False, with a reason in error, when it cannot be started.
    static bool Start(const std::string& program, const std::vector<std::string>& args, std::string* error = nullptr);

    // Starts program with one file argument, made absolute first.
    static bool StartWithFile(const std::string& program, const std::string& file, std::string* error = nullptr);

    // The absolute form of a file path, relative to the current folder.
    static std::string AbsolutePath(const std::string& file);
};
