#pragma once
// The lines of a message's top header as they are kept for reading: encoded
// words decoded, and a fold that lies between two encoded words taken out,
// since its blank is no part of the text (RFC 2047 6.2). One line is held
// back until the next shows whether it goes on. The From field's display
// names keep their structure when decoded text would blur it.

#include <string>
#include <string_view>

class HeaderTextLines {
public:
    // The next raw header line. True when the line held before it is
    // complete: done then holds it as text.
    bool Add(std::string_view line, std::string& done);
    // The held line as text into done; false when none is held.
    bool Flush(std::string& done);
    void Reset();

private:
    std::string held_;
    bool holding_ = false;
    bool fromField_ = false; // the held line is of the From field
};
