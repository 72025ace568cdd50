#pragma once
// Finds the web addresses the text viewer marks as links in one line: first
// every "http://" or "https://" address, then, in the rest of the line after
// the last of them, every "ftp://" address. An address runs up to the first
// blank or tab, or to the end of the line.

#include <QString>
#include <vector>

class LinkFinder {
public:
    struct Found {
        int Start; // index of the first character in the line
        int Length;
    };
    static std::vector<Found> Find(const QString& line);
};
