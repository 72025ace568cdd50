// The line reader and the MIME reader on arbitrary message bytes.
#include "transport/DotStuffer.h"
#include "transport/LineReader.h"
#include "transport/MimeReader.h"
#include "transport/TransportLimits.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In TMPDIR: `make fuzz` points it at a scratch folder of this target.
    static const std::string partPath =
        (std::filesystem::temp_directory_path() / ("zvk-fuzz-part-" + std::to_string(::getpid()))).string();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks the chunk size, so splits are fuzzed too.
    std::size_t chunk = size ? (static_cast<unsigned char>(input[0]) % 64) + 1 : 1;
    MimeReader reader;
    reader.OnAttachmentGetLocation = [](TMIMEAttachment& a) { a.StoragePath = partPath; };
    std::size_t textBytes = 0;
    reader.OnText = [&](std::string_view line) { textBytes += line.size(); };
    reader.StartMessage();
    LineReader lines(TransportLimits::kMaxLineLength);
    bool ok = true;
    for (std::size_t i = 0; i < input.size() && ok; i += chunk)
        ok = lines.Feed(input.substr(i, chunk), [&](std::string_view l) {
            if (DotStuffer::IsEndLine(l))
                return false;
            return reader.Line(DotStuffer::Unstuff(l));
        }) == LineReader::Result::Ok;
    reader.EndMessage();
    ::unlink(partPath.c_str());
    return 0;
}
