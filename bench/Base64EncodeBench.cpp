// Base64 encoding through the message writer against `base64` on the same
// 50 MiB file in the same run.
#include "transport/MimeMessageWriter.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

int main()
{
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-b64e-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    const std::size_t size = 50u * 1024 * 1024;
    {
        std::string data(size, '\0');
        std::mt19937_64 rng(4);
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            std::uint64_t v = rng();
            std::memcpy(&data[i], &v, 8);
        }
        std::ofstream(dir + "in.bin", std::ios::binary) << data;
    }
    OutgoingMessage m;
    m.FromAddress = "a@example.org";
    m.To = {"b@example.org"};
    TSendAttachment a;
    a.FilePath = dir + "in.bin";
    a.Encoding = aeBase64;
    m.Attachments = {a};
    MimeMessageWriter w(m, MimeMessageWriter::NewBoundary());
    QElapsedTimer t;
    t.start();
    std::string piece;
    std::size_t total = 0;
    while (w.Next(piece)) {
        total += piece.size();
        piece.clear();
    }
    double ours = t.elapsed() / 1000.0;

    QProcess p;
    p.setStandardInputFile(QString::fromStdString(dir + "in.bin"));
    p.setStandardOutputFile(QString::fromStdString(dir + "out.b64"));
    t.restart();
    p.start("base64", {});
    p.waitForFinished(120000);
    double theirs = t.elapsed() / 1000.0;
    double mib = size / 1048576.0;
    std::printf("bench_base64_encode: 50 MiB: writer %.0f MiB/s, base64 %.0f MiB/s (ours/theirs %.2f)%s\n", mib / ours,
                mib / theirs, theirs / ours, total > size ? "" : " SHORT OUTPUT");
    std::filesystem::remove_all(dir);
    return 0;
}
