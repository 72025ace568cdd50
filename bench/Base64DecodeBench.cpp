// Decoding a 50 MiB base64 attachment through the MIME reader, against
// `base64 -d` on the same data in the same run.
#include "transport/LineReader.h"
#include "transport/MimeReader.h"
#include "transport/TransportLimits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

int main()
{
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-b64-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    const std::size_t size = 50u * 1024 * 1024;
    std::string data(size, '\0');
    std::mt19937_64 rng(3);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(&data[i], &v, 8);
    }
    QByteArray b64 = QByteArray::fromStdString(data).toBase64();
    std::string lines;
    lines.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        lines.append(b64.constData() + i, static_cast<std::size_t>(std::min<qsizetype>(76, b64.size() - i))).append("\r\n");
    std::string message = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines;
    {
        // base64 -d takes LF line ends only.
        std::string unix;
        unix.reserve(lines.size());
        for (char c : lines)
            if (c != '\r')
                unix.push_back(c);
        std::ofstream(dir + "in.b64", std::ios::binary) << unix;
    }

    MimeReader reader;
    reader.OnAttachmentGetLocation = [&](TMIMEAttachment& a) { a.StoragePath = dir + "ours.bin"; };
    LineReader lineReader(TransportLimits::kMaxLineLength);
    QElapsedTimer t;
    t.start();
    reader.StartMessage();
    for (std::size_t i = 0; i < message.size(); i += 65536)
        lineReader.Feed(std::string_view(message).substr(i, 65536), [&](std::string_view l) { return reader.Line(l); });
    reader.EndMessage();
    double ours = t.elapsed() / 1000.0;

    QProcess p;
    p.setStandardInputFile(QString::fromStdString(dir + "in.b64"));
    p.setStandardOutputFile(QString::fromStdString(dir + "theirs.bin"));
    t.restart();
    p.start("base64", {"-d"});
    p.waitForFinished(120000);
    double theirs = t.elapsed() / 1000.0;
    bool same = std::filesystem::file_size(dir + "ours.bin") == size && std::filesystem::file_size(dir + "theirs.bin") == size;
    double mib = size / 1048576.0;
    std::printf("bench_base64_decode: 50 MiB: MIME reader %.0f MiB/s, base64 -d %.0f MiB/s (ours/theirs %.2f)%s\n",
                mib / ours, mib / theirs, theirs / ours, same ? "" : " SIZE MISMATCH");
    std::filesystem::remove_all(dir);
    return same ? 0 : 1;
}
