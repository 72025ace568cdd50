// Decoding header fields of every shape: the time must grow with the size,
// not its square. A folded field of unclosed "=?" words, one of valid words,
// and raw ISO-2022-JP, each through the MIME reader's kept header lines and
// the index fields' decoding.
#include "transport/EncodedWords.h"
#include "transport/MimeReader.h"

#include "PairedRuns.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> FoldedField(const std::string& piece, std::size_t bytes)
{
    std::vector<std::string> lines{"Subject: " + piece};
    std::size_t size = lines[0].size();
    while (size < bytes) {
        lines.push_back(" " + piece);
        size += lines.back().size() + 2;
    }
    return lines;
}

double Decode(const std::vector<std::string>& lines)
{
    const double start = NowSeconds();
    MimeReader reader;
    std::size_t kept = 0;
    reader.OnText = [&](std::string_view line) { kept += line.size(); };
    reader.StartMessage();
    std::string value;
    for (const std::string& l : lines) {
        reader.Line(l);
        value += l;
    }
    reader.Line("");
    reader.Line("body");
    reader.EndMessage();
    kept += HeaderText(value).size();
    const double seconds = NowSeconds() - start;
    if (kept == 0)
        std::printf("nothing decoded\n");
    return seconds;
}

} // namespace

int main()
{
    const struct {
        const char* name;
        std::string piece;
    } shapes[] = {
        {"unclosed words", "=?utf-8?q?unclosed"},
        {"valid words", "=?UTF-8?Q?caf=C3=A9_au_lait?="},
        {"iso-2022-jp words", "=?ISO-2022-JP?B?GyRCLSEycTVEGyhC?="},
        {"raw iso-2022-jp", "\x1b$BF|K\\8l\x1b(B"},
    };
    std::printf("%-20s %12s %12s\n", "field", "bytes", "seconds");
    for (const auto& s : shapes)
        for (std::size_t bytes : {10u * 1000, 20u * 1000, 1000u * 1000, 4000u * 1000})
            std::printf("%-20s %12zu %12.4f\n", s.name, bytes, Decode(FoldedField(s.piece, bytes)));
    return 0;
}
