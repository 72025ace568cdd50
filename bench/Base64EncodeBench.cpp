// Base64 encoding through the message writer against `base64` on the same
// 50 MiB file, alternately; both write a file.
#include "transport/MimeMessageWriter.h"

#include "PairedRuns.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

int main()
{
    PrintBenchStart("bench_base64_encode", "the same 50 MiB file in, the same encoded text written to a file by both");
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-b64e-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    const std::size_t size = 50u * 1024 * 1024;
    {
        std::string data(size, '\0');
        // The seed differs from the decode bench's, so the input here is separate data.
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
    // The attachment names only a file path, so the writer reads the 50 MiB from disk during the
    // timed loop.
    a.Encoding = aeBase64;
    m.Attachments = {a};
    // Both sides write the encoded text to a file in the same folder.
    const auto ours = [&] {
        // A fresh writer is made for each run, so every run produces the whole message again.
        MimeMessageWriter w(m, MimeMessageWriter::NewBoundary());
        const int out = ::open((dir + "ours.b64").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const double start = NowSeconds();
        std::string piece;
        std::size_t total = 0;
        bool ok = out >= 0;
        // Next gives pieces until it returns false. The piece is cleared after each write, so
        // every call starts from empty.
        while (ok && w.Next(piece)) {
            ok = ::write(out, piece.data(), piece.size()) == ssize_t(piece.size());
            total += piece.size();
            piece.clear();
        }
        // The descriptor is closed even after a failed write, and a failed close also fails the
        // run. A failed open leaves ok false from the start.
        ok = ::close(out) == 0 && ok;
        const double seconds = NowSeconds() - start;
        // The total counts headers as well as the body. Base64 of 52,428,800 bytes is already at
        // least 69,905,068 characters, so a complete message exceeds the input size.
        return ok && total > size ? seconds : -1;
    };
    const auto theirs = [&] {
        const ProcessRun r = RunProcess({"/usr/bin/base64"}, dir + "in.bin", dir + "theirs.b64");
        return r.Ok ? r.Seconds : -1;
    };
    const PairedFigures f = RunPairs(BenchPairs(), ours, theirs);
    PrintPairs("bench_base64_encode: 50 MiB to a file", "message writer", "base64", f);
    std::filesystem::remove_all(dir);
    PrintBenchEnd("bench_base64_encode");
    return 0;
}
