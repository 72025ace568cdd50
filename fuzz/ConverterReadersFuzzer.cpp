// Feeds arbitrary files to the utility's four jobs. The first byte picks the
// job; a job may refuse or fail, but a pair it puts in place must be sound:
// every record's text lies inside the message file, ends with its NUL and
// holds no other, and the header's totals match the files.

#include "converter/ConverterError.h"
#include "converter/ConverterFile.h"
#include "converter/FenlowJob.h"
#include "converter/HeaderWordDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Made once per process by mkdtemp in the system temp folder, with a trailing slash so names can
// be appended; the fuzzer aborts when it cannot be made, as no input could run.
std::string Folder()
{
    static const std::string folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "fenlow-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            std::abort();
        return templ + "/";
    }();
    return folder;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Four bytes, low byte first, read as a signed 32-bit value and widened, so bytes FF FF FF FF give
// -1 and fail the size and offset checks instead of wrapping.
std::int64_t Int32At(const std::string& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
                                     std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
                                     std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The index is read as 267-byte records, the first a header whose fields at 244 and 252 both hold
// the message file's length and whose bytes 264 and 265 hold the record count, low byte first.
void CheckPair(const std::string& stem)
{
    const std::string mbx = Read(stem + ".mbx");
    const std::string idx = Read(stem + ".idx");
    Check(idx.size() % 267 == 0 && !idx.empty());
    const std::size_t count = idx.size() / 267 - 1;
    Check(Int32At(idx, 244) == std::int64_t(mbx.size()) && Int32At(idx, 252) == std::int64_t(mbx.size()));
    Check(std::size_t(std::uint8_t(idx[264]) | std::uint8_t(idx[265]) << 8) == count);
    std::int64_t next = 0;
    for (std::size_t n = 1; n <= count; ++n) {
        const std::size_t at = n * 267;
        const std::int64_t size = Int32At(idx, at + 244), offset = Int32At(idx, at + 252);
        // Records must follow each other with no gap from offset 0, and the check after the loop
        // makes them end exactly at the file's end.
        Check(offset == next && size >= 1 && offset + size <= std::int64_t(mbx.size()));
        Check(mbx[offset + size - 1] == '\0');
        // Only the last byte of the text may be NUL.
        Check(std::memchr(mbx.data() + offset, 0, size - 1) == nullptr);
        for (const std::size_t field : {0, 81})
            Check(std::uint8_t(idx[at + field]) <= 80);
        for (const std::size_t field : {162, 203})
            Check(std::uint8_t(idx[at + field]) <= 40);
        next = offset + size;
    }
    Check(next == std::int64_t(mbx.size()));
}

} // namespace

// The files of each input are thrown away: no sync needs to reach the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ConverterFile::SetDurable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The body drops the selector byte; the decoder runs on its first 2000 bytes only to be
    // exercised, its result unused.
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    HeaderWordDecoder::DecodeRFC1522(body.substr(0, 2000));

    static const struct {
        JobKind Kind;
        const char* Input;
        const char* Stem;
    } jobs[] = {
        {JobKind::RepairIndex, "box.mbx", "box"},
        {JobKind::ConvertEudora, "in.mbx", "in"},
        {JobKind::ConvertNetscape, "Inbox", "Inbox"},
        {JobKind::ConvertPegasus, "folder.pmm", "folder"},
    };
    // For example a first byte of 6 picks entry 2, the Netscape job reading Inbox.
    const auto& job = jobs[data[0] % 4];
    const std::string folder = Folder();
    // Leftovers of the previous input are removed so each run starts in an empty folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    std::ofstream(folder + job.Input, std::ios::binary) << body;
    try {
        FenlowJob().Run(job.Kind, folder + job.Input);
    } catch (const ConverterError&) {
        // A refused job must leave its input unchanged and no rendxmbx pair behind.
        Check(Read(folder + job.Input) == body);
        Check(!std::filesystem::exists(folder + "rendxmbx.mbx") && !std::filesystem::exists(folder + "rendxmbx.idx"));
        return 0;
    }
    CheckPair(folder + job.Stem);
    return 0;
}
