/*
 * Formats a QDateTime as an RFC 5322 date from fixed English name tables, with the zone taken from
 * its own offset from UTC.
 */
#include "transport/MailDate.h"

#include <cstdio>
#include <cstdlib>

std::string FormatMailDateText(const QDateTime& when)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QDate d = when.date();
    QTime t = when.time();
    char buf[48];
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting 1 indexes kDays from
    // Monday.
    std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d", kDays[d.dayOfWeek() - 1], d.day(),
                  kMonths[d.month() - 1], d.year(), t.hour(), t.minute(), t.second());
    return buf;
}

std::string FormatMailDate(const QDateTime& when) { return FormatMailDateText(when) + " " + FormatMailZone(when); }

std::string FormatMailZone(const QDateTime& when)
{
    // The offset in minutes, split into hours and minutes: -5400 seconds gives -90, written as
    // "-0130".
    int offset = when.offsetFromUtc() / 60;
    char sign = offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    char buf[16]; // room for any int the compiler cannot rule out
    std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, offset / 60, offset % 60);
    return buf;
}
