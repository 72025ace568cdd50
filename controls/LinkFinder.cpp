/*
 * Scans one line for links in two passes that share one position, so the ftp pass begins where the
 * web pass ended.
 */
#include "controls/LinkFinder.h"

namespace {

int LinkEnd(const QString& line, int from)
{
    int end = from;
    while (end < line.size() && line[end] != u' ' && line[end] != u'\t')
        ++end;
    return end;
}

int FirstWebAddress(const QString& line, int from)
{
    const int http = line.indexOf(u"http://", from);
    const int https = line.indexOf(u"https://", from);
    if (http < 0)
        return https;
    if (https < 0)
        return http;
    return std::min(http, https);
}

} // namespace

std::vector<LinkFinder::Found> LinkFinder::Find(const QString& line)
{
    std::vector<Found> found;
    int pos = 0;
    for (int at; (at = FirstWebAddress(line, pos)) >= 0;) {
        const int end = LinkEnd(line, at);
        found.push_back({at, end - at});
        pos = end;
    }
    for (int at; (at = line.indexOf(u"ftp://", pos)) >= 0;) {
        const int end = LinkEnd(line, at);
        found.push_back({at, end - at});
        pos = end;
    }
    return found;
}
