#pragma once
// The one exception of the utility's jobs; its text is meant for the user.

#include <stdexcept>
#include <string>

class ConverterError : public std::runtime_error {
public:
    enum Kind {
        FileAccess, // a file could not be read, written or renamed
        Refused,    // the job would overwrite or lose something, so it did not start
        Limit,      // the new mailbox would not fit the index's fields
    };

    ConverterError(Kind kind, const std::string& message);

    // "I/O error <code>: <reason> (<path>)", the form the client uses too.
    static ConverterError FromErrno(int errorCode, const std::string& path);

    Kind What;
};
