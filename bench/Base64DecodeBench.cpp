// Decoding a 50 MiB base64 attachment through the MIME reader, against
// `base64 -d` on the same data, alternately; both write a file.
#include "transport/LineReader.h"
#include "transport/MimeReader.h"
#include "transport/TransportLimits.h"

#include "PairedRuns.h"

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

int main()
{
    PrintBenchStart("bench_base64_decode",
                    "the same 50 MiB of base64 in, the same decoded bytes written to a file by both");
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-b64-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    // 50 MiB is 52,428,800 bytes, a multiple of 8, so the fill loop below writes every byte. It is
    // also the decoded length that both sides' output files are checked against.
    const std::size_t size = 50u * 1024 * 1024;
    std::string data(size, '\0');
    // The fixed seed gives the same random input on every invocation.
    std::mt19937_64 rng(3);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(&data[i], &v, 8);
    }
    QByteArray b64 = QByteArray::fromStdString(data).toBase64();
    std::string lines;
    // Each 76-character line gains two bytes of CRLF, and the extra 2 covers the shorter last
    // line.
    lines.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    // 52,428,800 bytes encode to 69,905,068 base64 characters. That makes 919,803 full lines of 76
    // and a last line of 40.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        lines.append(b64.constData() + i, static_cast<std::size_t>(std::min<qsizetype>(76, b64.size() - i)))
            .append("\r\n");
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

    // Both sides write the decoded bytes to a file in the same folder.
    const auto ours = [&] {
        // The old file is removed so that the size check below cannot pass on a previous run's
        // output.
        std::filesystem::remove(dir + "ours.bin");
        MimeReader reader;
        // The reader asks for a storage path for each attachment, and the single part is sent to
        // ours.bin.
        reader.OnAttachmentGetLocation = [&](TMIMEAttachment& a) { a.StoragePath = dir + "ours.bin"; };
        LineReader lineReader(TransportLimits::kMaxLineLength);
        const double start = NowSeconds();
        reader.StartMessage();
        // The message is fed in 65,536-byte pieces, so many lines straddle a piece boundary.
        for (std::size_t i = 0; i < message.size(); i += 65536)
            lineReader.Feed(std::string_view(message).substr(i, 65536),
                            [&](std::string_view l) { return reader.Line(l); });
        reader.EndMessage();
        const double seconds = NowSeconds() - start;
        // A run whose file is not exactly the decoded size gives -1 instead of its seconds.
        return std::filesystem::file_size(dir + "ours.bin") == size ? seconds : -1;
    };
    const auto theirs = [&] {
        const ProcessRun r = RunProcess({"/usr/bin/base64", "-d"}, dir + "in.b64", dir + "theirs.bin");
        return r.Ok && std::filesystem::file_size(dir + "theirs.bin") == size ? r.Seconds : -1;
    };
    const PairedFigures f = RunPairs(BenchPairs(), ours, theirs);
    PrintPairs("bench_base64_decode: 50 MiB to a file", "MIME reader", "base64 -d", f);
    std::filesystem::remove_all(dir);
    PrintBenchEnd("bench_base64_decode");
    // The exit status is 1 when no pair produced a figure for this side.
    return f.Ours.empty() ? 1 : 0;
}
