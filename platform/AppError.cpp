/*
 * Builds the texts of the error classes: an I/O error without its own message reads as its code,
 * the system's description for a positive code, and the path in brackets.
 */
#include "platform/AppError.h"

#include <cstring>

namespace {
std::string IoMessage(int code, const std::string& path)
{
    std::string text = "I/O error " + std::to_string(code);
    // A code of 0 or below adds no description.
    if (code > 0) {
        text += ": ";
        text += std::strerror(code);
    }
    if (!path.empty())
        text += " (" + path + ")";
    return text;
}
} // namespace

EInOutError::EInOutError(int errorCode, const std::string& path)
    : EAppError(IoMessage(errorCode, path)), ErrorCode(errorCode), Path(path)
{
}

EInOutError::EInOutError(int errorCode, const std::string& path, const std::string& message)
    : EAppError(message), ErrorCode(errorCode), Path(path)
{
}

EConvertError EConvertError::NotAnInteger(const std::string& text)
{
    return EConvertError("'" + text + "' is not a valid integer value");
}
