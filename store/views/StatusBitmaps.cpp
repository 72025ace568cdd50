/*
 * Loads a status bitmap from the compiled-in resources by its name and keeps every name in one
 * static list.
 */
#include "store/views/StatusBitmaps.h"

QPixmap StatusBitmap(const std::string& name)
{
    // Example: "MAIL_READ" loads ":/status/MAIL_READ.png".
    return QPixmap(QStringLiteral(":/status/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

const std::vector<std::string>& StatusBitmapNames()
{
    static const std::vector<std::string> names = {
        "MAIL_READ",  "MAIL_UNREAD",      "MAIL_SENT",  "MAIL_ATTACHMENT", "MAIL_QUEUED", "MAIL_TRASH", "MAIL_NOTRASH",
        "MIME_AUDIO", "MIME_APPLICATION", "MIME_IMAGE", "MIME_MESSAGE",    "MIME_TEXT",   "MIME_VIDEO",
    };
    return names;
}
