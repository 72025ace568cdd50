/*
 * Prepares a throwaway installation and writes mailbox files directly for benchmarks.
 * MakeScratchInstallation makes a temporary directory and points ZVK_REGISTRY and ZVK_PROGRAM_DIR
 * into it, so code reading them later uses it. WriteSeedPair writes a .mbx of identical messages
 * and a matching .idx whose header is written last, once its totals are known; IndexCount reads
 * that header back.
 */
#include "SeedMailbox.h"

#include "PairedRuns.h"
#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"
#include "store/TNMailBox.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

std::string MakeScratchInstallation()
{
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-XXXXXX").string();
    // On failure the result is empty and no variable is set.
    if (!::mkdtemp(dir.data()))
        return {};
    dir += "/";
    ::setenv("ZVK_REGISTRY", (dir + "registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", (dir + "program/").c_str(), 1);
    return dir;
}

void WriteSeedPair(const std::string& folder, const std::string& stem, int count, int textSize, int trashEvery,
                   const std::string& line)
{
    std::string text;
    if (line.empty())
        text.assign(std::size_t(textSize - 3), 'x');
    while (text.size() < std::size_t(textSize - 3))
        text += line + "\r\n";
    text.resize(std::size_t(textSize - 3));
    text += "\r\n";
    text += '\0';
    std::ofstream idx(folder + stem + ".idx", std::ios::binary | std::ios::trunc);
    std::ofstream mbx(folder + stem + ".mbx", std::ios::binary | std::ios::trunc);
    // Reserves the header's slot; it is overwritten after the loop.
    idx << std::string(TMailboxIndexRecord::kSize, '\0');
    std::int32_t kept = 0, trash = 0, size = 0;
    for (int i = 0; i < count; ++i) {
        const std::int32_t offset = size;
        mbx << text;
        size += textSize;
        // Messages 0, trashEvery, 2*trashEvery and so on are written to the .mbx but get no
        // record; with count 10 and trashEvery 3, messages 0, 3, 6 and 9 are trash and 6 are kept.
        if (trashEvery > 0 && i % trashEvery == 0) {
            trash += textSize;
            continue;
        }
        TMailboxIndexRecord r;
        r.From = "someone@example.org";
        r.To = "me@example.org";
        r.Subject = "message " + std::to_string(i);
        r.Date = "Tue, 15 Dec 2026 10:00:00 +0000";
        r.Size = textSize;
        r.Lines = 1;
        r.Offset = offset;
        r.Flag = 'V';
        const auto b = r.Encode();
        idx.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        ++kept;
    }
    TMailboxIndexRecord::Bytes header{};
    TMailboxIndexHeader{size, trash, size, kept}.EncodeInto(header.data());
    // Goes back over the placeholder at offset 0 now that size, trash and kept are final.
    idx.seekp(0);
    idx.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
}

double TimeAppends(TNMailBox& box, std::int32_t n, int count, const std::vector<std::string>& lines)
{
    const double start = NowSeconds();
    for (int i = 0; i < count; ++i) {
        box.SetCurrentMailBoxNumber(n);
        box.Msg_Text = lines;
        box.Msg_Subject = "append " + std::to_string(i);
        box.Msg_Flag = 'U';
        box.AppendMessage();
    }
    return NowSeconds() - start;
}

std::int32_t IndexCount(const std::string& idx)
{
    std::ifstream in(idx, std::ios::binary);
    TMailboxIndexRecord::Bytes b{};
    // A missing or short file gives -1.
    if (!in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size())))
        return -1;
    return TMailboxIndexHeader::Decode(b.data()).Count;
}
