#pragma once
// The texts of the MIME type dialogs: the major types offered, the icon a
// type is drawn with, the rows of the types editor and the viewer prompt.

#include "store/records/TMimeTypeEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MimeTypeTexts {
// "application", "audio", "image", "message", "text", "video", in this order.
const std::vector<std::string>& MajorTypes();
// The part of a type before its first "/"; empty when there is none.
std::string MajorOf(const std::string& type);
// The part after its first "/"; empty when there is none.
std::string MinorOf(const std::string& type);
// The index of a major type in MajorTypes() compared without case; 0 when unknown.
int MajorIndex(const std::string& major);
// major index (0 to 5) + "/" + minor.
std::string BuildType(int majorIndex, const std::string& minor);

// The bitmap of a type in the attachment dialog: by its lower-cased major type.
std::string AttachmentIcon(const std::string& type);
// The bitmap of a row of the types editor: by the row text's first letters.
std::string EditorIcon(const std::string& rowText);

// The editor's text of table row number: type|extension|viewer (cut), "|" and number, lower-cased.
std::string EditorRowText(const TMimeTypeEntry& row, std::int32_t number);
// The table row number of an editor row text; 0 when it holds none.
std::int32_t EditorRowNumber(const std::string& rowText);
// The first three fields of an editor row text.
std::vector<std::string> EditorRowFields(const std::string& rowText);

// The viewer dialog's explanation for type; suggested: a program was found.
std::string ViewerPrompt(const std::string& type, bool suggested);
// A new table row as the dialogs make it: fields cut to the row's capacities.
TMimeTypeEntry NewRow(const std::string& type, const std::string& extension, const std::string& description,
                      std::uint8_t userViewer, const std::string& viewer);
// The row that keeps the viewer chosen for a type the table does not hold:
// the type, the extension of file's name, and viewer (a user's choice when not
// empty); false when the type is empty or too long for a row.
bool RowForNewType(const std::string& type, const std::string& file, const std::string& viewer, TMimeTypeEntry& row);
} // namespace MimeTypeTexts
