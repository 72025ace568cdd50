/*
 * Builds and reads back the texts of the MIME type dialogs. One fixed list of major types is
 * searched or indexed by MajorIndex, BuildType and AttachmentIcon, and each falls back to its
 * first entry, "application", for anything it does not know. Types-editor rows pack type,
 * extension and viewer with the table row number after a final bar, and EditorRowNumber and
 * EditorRowFields find those parts again from the bar positions. NewRow cuts fields to a table
 * row's capacities but refuses an overlong viewer path, and RowForNewType builds its row through
 * NewRow.
 */
#include "client/core/MimeTypeTexts.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <charconv>

namespace {
// Room for the field part of an editor row text; EditorRowText passes one less than this to
// CutToCapacity.
constexpr std::size_t kRowFieldsBytes = 255;
// Byte capacities of a table row's fields, used by NewRow and RowForNewType.
constexpr std::size_t kTypeBytes = 40, kExtensionBytes = 3, kDescriptionBytes = 30, kViewerBytes = 255;
} // namespace

const std::vector<std::string>& MimeTypeTexts::MajorTypes()
{
    static const std::vector<std::string> majors = {"application", "audio", "image", "message", "text", "video"};
    return majors;
}

std::string MimeTypeTexts::MajorOf(const std::string& type)
{
    const auto slash = type.find('/');
    return slash == std::string::npos ? std::string() : type.substr(0, slash);
}

std::string MimeTypeTexts::MinorOf(const std::string& type)
{
    const auto slash = type.find('/');
    return slash == std::string::npos ? std::string() : type.substr(slash + 1);
}

int MimeTypeTexts::MajorIndex(const std::string& major)
{
    const auto& majors = MajorTypes();
    for (std::size_t i = 0; i < majors.size(); ++i)
        if (SameText(majors[i], major))
            return int(i);
    // An unknown or empty major gives 0, the same as "application".
    return 0;
}

std::string MimeTypeTexts::BuildType(int majorIndex, const std::string& minor)
{
    const auto& majors = MajorTypes();
    // An index out of range falls back to 0, so BuildType(9, "x") gives "application/x".
    const std::size_t i = majorIndex >= 0 && std::size_t(majorIndex) < majors.size() ? std::size_t(majorIndex) : 0;
    return majors[i] + "/" + minor;
}

std::string MimeTypeTexts::AttachmentIcon(const std::string& type)
{
    // Lower-cased first so "Image/png" gives "MIME_IMAGE"; a type without a slash has an empty
    // major and gets "MIME_APPLICATION".
    const std::string major = AsciiLowerCase(MajorOf(type));
    for (const auto& known : MajorTypes())
        if (major == known)
            return "MIME_" + AsciiUpperCase(known);
    return "MIME_APPLICATION";
}

std::string MimeTypeTexts::EditorIcon(const std::string& rowText)
{
    // Only first letters are needed because EditorRowText lower-cases the row; "a" needs its
    // second letter to tell audio from application.
    switch (rowText.empty() ? '\0' : rowText[0]) {
    case 'a':
        return rowText.size() > 1 && rowText[1] == 'u' ? "MIME_AUDIO" : "MIME_APPLICATION";
    case 'i':
        return "MIME_IMAGE";
    case 'm':
        return "MIME_MESSAGE";
    case 't':
        return "MIME_TEXT";
    case 'v':
        return "MIME_VIDEO";
    default:
        return "MIME_APPLICATION";
    }
}

std::string MimeTypeTexts::EditorRowText(const TMimeTypeEntry& row, std::int32_t number)
{
    // The fields are cut, never the bar before the number: a row with a long
    // viewer path must still be selectable.
    const std::string fields = row.MimeType + "|" + row.Extension + "|" + row.Viewer;
    return AsciiLowerCase(CutToCapacity(fields, kRowFieldsBytes - 1) + "|" + std::to_string(number));
}

std::int32_t MimeTypeTexts::EditorRowNumber(const std::string& rowText)
{
    // After the last bar: a viewer path may hold bars of its own.
    const auto bar = rowText.rfind('|');
    // Three bars are needed for type, extension, viewer and number: "text/plain|txt|view|12" gives
    // 12, while "a|b|5" gives 0.
    if (bar == std::string::npos || std::count(rowText.begin(), rowText.end(), '|') < 3)
        return 0;
    std::int32_t n = 0;
    const char* begin = rowText.data() + bar + 1;
    const char* end = rowText.data() + rowText.size();
    const auto [stop, ec] = std::from_chars(begin, end, n);
    // Trailing characters, overflow, zero and negative numbers all give 0.
    return ec == std::errc() && stop == end && n > 0 ? n : 0;
}

std::vector<std::string> MimeTypeTexts::EditorRowFields(const std::string& rowText)
{
    const auto first = rowText.find('|');
    const auto second = first == std::string::npos ? std::string::npos : rowText.find('|', first + 1);
    const auto last = rowText.rfind('|');
    // With no bar after the second one, the whole text becomes the type and the extension and
    // viewer are empty; "a|b|c" comes back as {"a|b|c", "", ""}.
    if (second == std::string::npos || last <= second)
        return {rowText, {}, {}};
    return {rowText.substr(0, first), rowText.substr(first + 1, second - first - 1),
            rowText.substr(second + 1, last - second - 1)};
}

std::string MimeTypeTexts::ViewerPrompt(const std::string& type, bool suggested)
{
    std::string text = "No application has been defined for MIME type " + type + ".";
    if (suggested)
        text += std::string(" It is suggested that you use the application below to view ") +
                "this document. You may change this by pressing the Change button.";
    else
        text += std::string(" Please press the Change button to select a viewer application for ") + "this MIME type";
    return text;
}

TMimeTypeEntry MimeTypeTexts::NewRow(const std::string& type, const std::string& extension,
                                     const std::string& description, std::uint8_t userViewer, const std::string& viewer)
{
    // A cut program path would start some other program.
    if (viewer.size() > kViewerBytes)
        throw ERangeError("The viewer program path is longer than " + std::to_string(kViewerBytes) + " bytes");
    TMimeTypeEntry e;
    e.MimeType = CutToCapacity(type, kTypeBytes);
    e.Extension = CutToCapacity(extension, kExtensionBytes);
    e.Description = CutToCapacity(description, kDescriptionBytes);
    e.UserViewer = userViewer;
    e.Viewer = viewer;
    return e;
}

bool MimeTypeTexts::RowForNewType(const std::string& type, const std::string& file, const std::string& viewer,
                                  TMimeTypeEntry& row)
{
    if (type.empty() || type.size() > kTypeBytes)
        return false;
    // With no slash, npos + 1 wraps to 0 and the whole name is kept; "dir/file.TEXT" gives the
    // extension "TEXT", which NewRow cuts to 3 bytes.
    const std::string name = file.substr(file.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // A non-empty viewer is marked 1 as the user's choice. NewRow can still raise for a long
    // viewer path, and then row is left as it was.
    row = NewRow(type, extension, {}, viewer.empty() ? 0 : 1, viewer);
    return true;
}
