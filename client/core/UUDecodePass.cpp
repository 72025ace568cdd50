#include "client/core/UUDecodePass.h"

#include "platform/AsciiCase.h"
#include "platform/AppError.h"
#include "platform/ControlCharacters.h"
#include "platform/PosixFile.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"
#include "transport/PlainFileName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// Output names keep the length the format's users have always seen (8.3 names).
constexpr std::size_t kOutputNameCapacity = 12;

// Six-bit value of an encoded character; positions past the line's end are zero.
unsigned char SixBits(std::string_view line, std::size_t pos)
{
    if (pos >= line.size())
        return 0;
    return static_cast<unsigned char>((static_cast<unsigned char>(line[pos]) - 32) & 63);
}

// Creates path as a new file: an existing file or link of that name is
// removed first, so a planted link is replaced rather than followed.
int CreateFresh(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return -1;
    // The user's own, as the mail it came from: readable by nobody else whatever the umask.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
} // namespace

UUDecodePass::UUDecodePass(std::string folder, std::string inputName)
    : folder_(std::move(folder)), inputName_(std::move(inputName))
{
}

std::string UUDecodePass::ErrorText(Error code, const std::string& inputName, const std::string& name)
{
    switch (code) {
    case None:
        return "OK";
    case CannotOpenInput:
        return "Error: could not open file " + inputName;
    case NothingToDecode:
        return "Error: nothing to decode!";
    case CannotCreateOutput:
        return "Error: could not open file : " + name;
    case OutputIsInput:
        return "Error: output file has the same name as the input file";
    case DecodeFailed:
        return "Error: decoding file";
    }
    return {};
}

bool UUDecodePass::ParseBeginLine(std::string_view line, std::string* name)
{
    if (line.substr(0, 5) != "begin")
        return false;
    std::size_t pos = 5;
    const auto blanks = [&] {
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        return pos > start;
    };
    if (!blanks())
        return false;
    const std::size_t modeStart = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '7')
        ++pos;
    const std::size_t modeLength = pos - modeStart;
    if (modeLength < 1 || modeLength > 4 || !blanks() || pos >= line.size())
        return false;
    if (name)
        *name = std::string(line.substr(pos));
    return true;
}

std::string UUDecodePass::PlainOutputName(std::string_view name)
{
    // The cut may leave only dots; such a name is no more usable than before.
    // Controls are replaced rather than dropped, so the name shows where they stood.
    const std::string visible = ReplaceScreenControls(name, '_');
    return PlainFileName(CutToCapacity(PlainFileName(visible), kOutputNameCapacity));
}

void UUDecodePass::Kwartet2Triplet(const unsigned char v[4], unsigned char bytes[3])
{
    bytes[0] = static_cast<unsigned char>(v[0] * 4 + v[1] / 16);
    bytes[1] = static_cast<unsigned char>((v[1] % 16) * 16 + v[2] / 4);
    bytes[2] = static_cast<unsigned char>((v[2] % 4) * 64 + v[3]);
}

std::string UUDecodePass::DecodeDataLine(std::string_view line)
{
    const int count = SixBits(line, 0);
    std::string out;
    out.reserve(static_cast<std::size_t>(count) + 2);
    for (int group = 0; static_cast<int>(out.size()) < count; ++group) {
        unsigned char values[4], bytes[3];
        for (int k = 0; k < 4; ++k)
            values[k] = SixBits(line, 1 + static_cast<std::size_t>(group) * 4 + k);
        Kwartet2Triplet(values, bytes);
        const int take = std::min(3, count - static_cast<int>(out.size()));
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(take));
    }
    return out;
}

UUDecodePass::Result UUDecodePass::Run()
{
    Result result;
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(folder_ + inputName_);
    } catch (const EInOutError&) {
        result.Code = CannotOpenInput;
        return result;
    }
    const int total = static_cast<int>(lines.size());
    result.TotalLines = total;

    // A begin line must be followed by at least one more line.
    std::size_t begin = 0;
    std::string rawName;
    while (begin + 1 < lines.size() && !ParseBeginLine(lines[begin], &rawName))
        ++begin;
    if (begin + 1 >= lines.size()) {
        result.Code = NothingToDecode;
        return result;
    }

    const std::string name = PlainOutputName(rawName);
    if (SameText(name, inputName_)) {
        result.Code = OutputIsInput;
        return result;
    }
    // A name with nothing usable left is reported as it stood, its controls replaced.
    result.OutputName = name.empty() ? ReplaceScreenControls(rawName, '_') : name;
    const int fd = name.empty() ? -1 : CreateFresh(folder_ + name);
    if (fd < 0) {
        result.Code = CannotCreateOutput;
        return result;
    }
    if (OnOutputCreated)
        OnOutputCreated(name);
    if (OnStart)
        OnStart(total);

    bool ok = true;
    int remaining = total;
    std::size_t next = begin + 1;
    std::string_view current = lines[begin];
    while (next < lines.size() && current != "end") {
        --remaining;
        if (OnLine)
            OnLine(remaining);
        current = lines[next++];
        if (current != "end" && !WriteAll(fd, DecodeDataLine(current))) {
            ok = false;
            break;
        }
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        result.Code = DecodeFailed;
    return result;
}
