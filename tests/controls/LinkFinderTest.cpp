/*
 * Runs LinkFinder::Find over a table of lines and compares the substrings it reports, in order,
 * with the links expected. A web or ftp link ends at a space, a tab or the line end. Schemes match
 * case-sensitively, and other schemes are not reported.
 */
#include "controls/LinkFinder.h"

#include <gtest/gtest.h>

namespace {

// Each reported start and length is turned back into text with mid, so a wrong offset shows up as
// a wrong string.
std::vector<QString> Links(const QString& line)
{
    std::vector<QString> out;
    for (const auto& f : LinkFinder::Find(line))
        out.push_back(line.mid(f.Start, f.Length));
    return out;
}

TEST(LinkFinder, Table)
{
    struct Row {
        const char* name;
        QString line;
        std::vector<QString> links;
    } rows[] = {
        {"web-then-ftp", "see http://a.example/x ftp://f.example/y", {"http://a.example/x", "ftp://f.example/y"}},
        {"at-end-of-line", "go to http://a.example/end", {"http://a.example/end"}},
        {"ends-at-tab", "http://a.example/t\tmore", {"http://a.example/t"}},
        {"ftp-before-web-missed",
         "ftp://f.example/1 http://a.example/2 ftp://f.example/3",
         {"http://a.example/2", "ftp://f.example/3"}},
        {"only-ftp", "ftp://f.example/only", {"ftp://f.example/only"}},
        {"secure-web", "https://s.example/p and http://a.example/q", {"https://s.example/p", "http://a.example/q"}},
        {"two-adjacent", "http://a.example/1 http://a.example/2", {"http://a.example/1", "http://a.example/2"}},
        {"none", "no links here, mailto:x@example.com", {}},
        {"other-schemes-ignored", "file:///etc/passwd javascript:alert(1) gopher://g.example/", {}},
        {"case-matters", "HTTP://a.example/", {}},
        {"bare-scheme", "http://", {"http://"}},
    };
    // Comparing whole vectors checks the count and order of links as well as their text.
    for (const Row& r : rows)
        EXPECT_EQ(Links(r.line), r.links) << r.name;
}

} // namespace
