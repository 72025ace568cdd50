#pragma once
// The Date header value of RFC 5322 3.3, with English day and month names
// whatever the user's locale.

#include <QDateTime>
#include <string>

// "Tue, 15 Dec 2026 10:49:46 +0100" for when, in its own offset from UTC.
std::string FormatMailDate(const QDateTime& when);
// The same without the offset: "Tue, 15 Dec 2026 10:49:46".
std::string FormatMailDateText(const QDateTime& when);
// The offset alone: "+0100".
std::string FormatMailZone(const QDateTime& when);
