#pragma once
// The client's status bitmaps and attachment icons, compiled in as resources
// under their names ("MAIL_READ", "MIME_TEXT", ...).

#include <QPixmap>
#include <string>
#include <vector>

// The bitmap of that name; a null pixmap for a name there is none of.
QPixmap StatusBitmap(const std::string& name);
// Every name, in the order the main window loads them.
const std::vector<std::string>& StatusBitmapNames();
