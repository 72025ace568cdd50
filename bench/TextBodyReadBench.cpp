// Reading 1 MiB text bodies of several shapes through the MIME reader to its
// text, as the mail check does: the time of each should grow with the size
// only, whatever the shape (one long line, short lines, base64 of either).
#include "transport/LineReader.h"
#include "transport/MimeReader.h"
#include "transport/TransportLimits.h"

#include "PairedRuns.h"

#include <QByteArray>
#include <cstdio>
#include <string>

namespace {

std::string Base64Lines(const std::string& data)
{
    const QByteArray b64 = QByteArray::fromStdString(data).toBase64();
    std::string lines;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        lines.append(b64.constData() + i, static_cast<std::size_t>(std::min<qsizetype>(76, b64.size() - i)))
            .append("\r\n");
    return lines;
}

// Seconds to read message fed in pieces of 64 KiB, and the text bytes it gave.
double ReadSeconds(const std::string& message, std::size_t& textBytes)
{
    MimeReader reader;
    textBytes = 0;
    reader.OnText = [&](std::string_view line) { textBytes += line.size(); };
    LineReader lines(TransportLimits::kMaxLineLength);
    const double start = NowSeconds();
    reader.StartMessage();
    for (std::size_t i = 0; i < message.size(); i += 65536)
        lines.Feed(std::string_view(message).substr(i, 65536), [&](std::string_view l) { return reader.Line(l); });
    reader.EndMessage();
    return NowSeconds() - start;
}

} // namespace

int main()
{
    const std::size_t size = 1024 * 1024;
    std::string html;
    while (html.size() < size)
        html += "<p>An ordinary newsletter paragraph with <a href=\"https://example.org/\">a link</a>.</p>";
    html.resize(size);
    std::string broken;
    for (std::size_t i = 0; i < html.size(); i += 70)
        broken.append(html, i, 70).append("\r\n");
    const std::string head = "Content-Type: text/html; charset=utf-8\r\n";
    const struct {
        const char* name;
        std::string message;
    } shapes[] = {
        {"base64, no line break in the text", head + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(html)},
        {"base64, a break every 70 bytes", head + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(broken)},
        {"plain, lines of 70 bytes", head + "\r\n" + broken},
        {"multipart, first part base64 without breaks", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n" +
                                                            head + "Content-Transfer-Encoding: base64\r\n\r\n" +
                                                            Base64Lines(html) + "--b--\r\n"},
    };
    for (const auto& s : shapes) {
        double best = 1e9;
        std::size_t bytes = 0;
        for (int run = 0; run < 5; ++run)
            best = std::min(best, ReadSeconds(s.message, bytes));
        std::printf("bench_text_body_read: 1 MiB, %s: %.4f s (best of 5), %zu text bytes\n", s.name, best, bytes);
    }
    return 0;
}
