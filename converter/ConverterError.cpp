/*
 * Builds the job errors shown to the user; FromErrno turns an errno and a path into a FileAccess
 * error naming the code, its reason and the path.
 */
#include "converter/ConverterError.h"

#include <cstring>

ConverterError::ConverterError(Kind kind, const std::string& message) : std::runtime_error(message), What(kind) {}

ConverterError ConverterError::FromErrno(int errorCode, const std::string& path)
{
    std::string text = "I/O error " + std::to_string(errorCode);
    if (errorCode > 0) {
        text += ": ";
        text += std::strerror(errorCode);
    }
    if (!path.empty())
        text += " (" + path + ")";
    return ConverterError(FileAccess, text);
}
