#pragma once
// The exceptions that carry the system's message texts. They never cross a Qt
// event handler: ZvkApplication::notify shows their text in a message box.

#include <stdexcept>
#include <string>

// Base of every error whose text is meant for the user.
class EAppError : public std::runtime_error {
public:
    explicit EAppError(const std::string& message) : std::runtime_error(message) {}
};

// A failed file operation, with the operating system's error code.
class EInOutError : public EAppError {
public:
    EInOutError(int errorCode, const std::string& path);
    EInOutError(int errorCode, const std::string& path, const std::string& message);
    int ErrorCode;
    std::string Path;
};

// An index or count outside its range.
class ERangeError : public EAppError {
public:
    using EAppError::EAppError;
};

// A text that should hold a number and does not.
class EConvertError : public EAppError {
public:
    using EAppError::EAppError;
    // "'<text>' is not a valid integer value"
    static EConvertError NotAnInteger(const std::string& text);
};

// A settings file that cannot be read or written, or a value of the wrong kind.
class ERegistryError : public EAppError {
public:
    using EAppError::EAppError;
};
