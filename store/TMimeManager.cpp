#include "store/TMimeManager.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/Launcher.h"
#include "platform/PosixFile.h"
#include "store/DesktopAssociation.h"
#include "store/StoreLimits.h"

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>

namespace {
const char kOctetStream[] = "application/octet-stream";
constexpr std::size_t kViewerCapacity = 255;

TMimeTypeEntry Row(const char* type, const char* ext, const char* description)
{
    TMimeTypeEntry e;
    e.MimeType = type;
    e.Extension = ext;
    e.Description = description;
    return e;
}

// The extension of the file-name part, without its dot.
std::string ExtensionOfName(const std::string& fileName)
{
    const auto slash = fileName.find_last_of("/\\");
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return fileName.substr(dot + 1);
}

bool SameRow(const TMimeTypeEntry& a, const TMimeTypeEntry& b)
{
    return SameText(a.MimeType, b.MimeType) && SameText(a.Extension, b.Extension);
}
} // namespace

const std::vector<TMimeTypeEntry>& TMimeManager::BuiltInRows()
{
    static const std::vector<TMimeTypeEntry> rows = {
        Row("application/octet-stream", "", "Unknown file format"),
        Row("image/gif", "gif", "CIS Graphic Interchange Format"),
        Row("image/jpeg", "jpg", "JPEG graphic format"),
        Row("image/tiff", "tif", "Tagged Image File Format"),
        Row("message/rfc822", "", "RFC 822 Format message"),
        Row("message/partial", "", "Partial RFC 822 message"),
        Row("message/news", "", "Usenet News message format"),
        Row("video/mpeg", "mpg", "MPEG video format"),
        Row("video/quicktime", "mov", "Apple QuickTime video"),
        Row("audio/basic", "au", "Sun music format"),
        Row("application/postscript", "ps", "Postscript document"),
        Row("application/rtf", "rtf", "Rich Text Format"),
        Row("application/wordperfect5.1", "wpd", "WordPerfect 5.1 Document"),
        Row("application/pdf", "pdf", "Adobe Portable Document Format"),
        Row("application/msword", "doc", "Microsoft Word Document"),
        Row("application/zip", "zip", "ZIP compressed archive"),
        Row("text/plain", "txt", "Plain text document"),
        Row("text/enriched", "", "Enriched text format"),
        Row("text/richtext", "", "Rich Text document"),
        Row("text/html", "htm", "HTML document"),
        Row("image/x-bitmap", "bmp", "Microsoft Bitmap Image"),
        Row("video/x-msvideo", "avi", "Microsoft video format"),
        Row("audio/x-wave", "wav", "Microsoft wave sound"),
    };
    return rows;
}

TMimeManager::TMimeManager(const std::string& fileName) : fileName_(fileName) { Read(); }

TMimeManager::~TMimeManager()
{
    try {
        Save();
    } catch (const EAppError&) {
        // The file keeps its last contents; Save() reports this to callers that ask.
    }
}

void TMimeManager::Read()
{
    std::string bytes;
    bool missing = false;
    try {
        bytes = ReadWholeFile(fileName_);
    } catch (const EInOutError& e) {
        if (e.ErrorCode != ENOENT)
            throw;
        missing = true;
    }
    // A partial record at the end is what an interrupted write left: dropped.
    const std::size_t records = bytes.size() / TMimeTypeEntry::kSize;
    if (records > std::size_t(kMaxMimeTypes))
        throw ERangeError("The MIME type table " + fileName_ + " holds " + std::to_string(records) +
                          " types; it can hold at most " + std::to_string(kMaxMimeTypes));
    std::vector<TMimeTypeEntry> read;
    for (std::size_t i = 0; i < records; ++i)
        read.push_back(
            TMimeTypeEntry::Decode(reinterpret_cast<const unsigned char*>(bytes.data()) + i * TMimeTypeEntry::kSize));
    // The built-in rows come first, each once: the file's own version of a
    // row when it has one, else the default.
    std::vector<bool> used(read.size(), false);
    for (const auto& builtIn : BuiltInRows()) {
        auto row = std::make_unique<TMimeTypeEntry>(builtIn);
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (!used[i] && SameRow(read[i], builtIn)) {
                *row = read[i];
                used[i] = true;
                break;
            }
        }
        rows_.push_back(std::move(row));
    }
    // A row of the same type and extension as an earlier one can never be
    // reached (AddOrReplace overwrites the first): the copies an old failed
    // read appended are dropped.
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (used[i])
            continue;
        const bool repeated = std::any_of(rows_.begin(), rows_.end(),
                                          [&](const auto& r) { return SameRow(*r, read[i]); });
        if (!repeated)
            rows_.push_back(std::make_unique<TMimeTypeEntry>(read[i]));
    }

    std::string now;
    for (const auto& r : rows_) {
        const auto b = r->Encode();
        now.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    if (missing || now.size() != bytes.size() || bytes.compare(0, records * TMimeTypeEntry::kSize, now) != 0)
        Save();
}

void TMimeManager::Save()
{
    std::string bytes;
    bytes.reserve(rows_.size() * TMimeTypeEntry::kSize);
    for (const auto& r : rows_) {
        const auto b = r->Encode();
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    ReplaceFileAtomically(fileName_, bytes);
}

void TMimeManager::GetItem(std::int32_t Index, TMimeTypeEntry& Entry) const
{
    if (Index < 1 || Index > Count())
        throw ERangeError("Index out of range");
    Entry = *rows_[std::size_t(Index - 1)];
}

std::int32_t TMimeManager::IndexOf(const std::string& MimeType) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (SameText(rows_[i]->MimeType, MimeType))
            return std::int32_t(i + 1);
    return 0;
}

const TMimeTypeEntry* TMimeManager::Find(const std::string& MimeType) const
{
    const std::int32_t i = IndexOf(MimeType);
    return i == 0 ? nullptr : rows_[std::size_t(i - 1)].get();
}

std::string TMimeManager::TypeForFile(const std::string& FileName) const
{
    const std::string ext = ExtensionOfName(FileName).substr(0, 3);
    if (!ext.empty()) {
        for (const auto& r : rows_)
            if (!r->Extension.empty() && SameText(r->Extension, ext))
                return r->MimeType;
    }
    return kOctetStream;
}

std::string TMimeManager::ExtensionOf(const std::string& MimeType) const
{
    const TMimeTypeEntry* r = Find(MimeType);
    return r ? r->Extension : std::string();
}

std::uint8_t TMimeManager::ViewerState(const std::string& MimeType) const
{
    const std::int32_t i = IndexOf(MimeType);
    return i <= 1 ? 0 : rows_[std::size_t(i - 1)]->UserViewer;
}

std::string TMimeManager::FindAssociatedProgram(const std::string& FileName) const
{
    return ProgramOfEntry(DesktopAssociation::DefaultApplication(DesktopAssociation::MimeTypeOfName(FileName)));
}

std::string TMimeManager::SuggestedViewer(const std::string& FileName, const std::string& MimeType) const
{
    const std::string program = ProgramOfEntry(DesktopViewer(FileName, MimeType));
    return program.empty() ? FindAssociatedProgram(FileName) : program;
}

std::string TMimeManager::ProgramOfEntry(const std::string& desktopId)
{
    const auto command = DesktopAssociation::CommandFor(desktopId, "");
    if (command.empty())
        return {};
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(command.front()));
    const std::string program = found.isEmpty() ? command.front() : found.toStdString();
    return program.size() <= kViewerCapacity ? program : std::string();
}

void TMimeManager::SetViewer(const std::string& MimeType, const std::string& Program)
{
    const std::int32_t i = IndexOf(MimeType);
    if (i == 0)
        return;
    // A cut program path would start some other program.
    if (Program.size() > kViewerCapacity)
        throw ERangeError("The viewer program path is longer than " + std::to_string(kViewerCapacity) + " bytes");
    TMimeTypeEntry& row = *rows_[std::size_t(i - 1)];
    row.Viewer = Program;
    if (i >= 2)
        row.UserViewer = 1;
}

bool TMimeManager::Launch(const std::string& FileName, const std::string& MimeType)
{
    const TMimeTypeEntry* row = Find(MimeType);
    if (!row)
        return false;
    const std::string file = Launcher::AbsolutePath(FileName);
    if (!row->Viewer.empty())
        return Launcher::Start(row->Viewer, {file});
    const auto command = DesktopAssociation::CommandFor(DesktopViewer(FileName, MimeType), file);
    if (command.empty())
        return false;
    return Launcher::Start(command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
}

std::string TMimeManager::DesktopViewer(const std::string& FileName, const std::string& MimeType) const
{
    const TMimeTypeEntry* row = Find(MimeType);
    if (!row || !row->Viewer.empty())
        return {};
    // The table's type first, else the copy's own name: never a name taken
    // from a received message.
    std::string app = DesktopAssociation::DefaultApplication(row->MimeType);
    if (app.empty())
        app = DesktopAssociation::DefaultApplication(DesktopAssociation::MimeTypeOfName(FileName));
    return app;
}

void TMimeManager::Delete(std::int32_t Index)
{
    if (Index < 1 || Index > Count())
        throw ERangeError("Index out of range");
    if (Index <= std::int32_t(BuiltInRows().size()))
        return;
    rows_.erase(rows_.begin() + (Index - 1));
}

void TMimeManager::AddOrReplace(const TMimeTypeEntry& Entry)
{
    for (auto& r : rows_) {
        if (SameRow(*r, Entry)) {
            // All 333 bytes: strings as the record would hold them.
            *r = TMimeTypeEntry::Decode(Entry.Encode().data());
            return;
        }
    }
    if (Count() >= kMaxMimeTypes)
        throw ERangeError("The MIME type table is full: it holds at most " + std::to_string(kMaxMimeTypes) + " types");
    rows_.push_back(std::make_unique<TMimeTypeEntry>(TMimeTypeEntry::Decode(Entry.Encode().data())));
}
