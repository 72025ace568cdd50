/*
 * Converts between the stored font and colour forms and Qt's QFont and QColor. Font names go
 * through BytesToScreen and ScreenToBytes, so the stored side keeps its byte form.
 */
#include "platform/gui/FontMapping.h"

#include "platform/TextCodec.h"

#include <QGuiApplication>
#include <QPalette>

QFont ToQFont(const FontSpec& spec)
{
    QFont f(BytesToScreen(spec.Name));
    const int size = spec.Size();
    // A point size wins; a positive pixel height is used only when no size is set, and with
    // neither Qt's default size stays.
    if (size > 0)
        f.setPointSize(size);
    else if (spec.Height() > 0)
        f.setPixelSize(spec.Height());
    f.setBold(spec.Bold);
    f.setItalic(spec.Italic);
    f.setUnderline(spec.Underline);
    f.setStrikeOut(spec.StrikeOut);
    // Only pitch 2 means a fixed-pitch face; any other value leaves Qt's default pitch and style
    // hint.
    if (spec.Pitch == 2) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::TypeWriter);
    }
    return f;
}

void AssignFromQFont(FontSpec& spec, const QFont& font)
{
    spec.Name = ScreenToBytes(font.family());
    if (font.pointSize() > 0)
        spec.SetSize(font.pointSize());
    else if (font.pixelSize() > 0)
        spec.SetHeight(-font.pixelSize());
    spec.Bold = font.bold();
    spec.Italic = font.italic();
    spec.Underline = font.underline();
    spec.StrikeOut = font.strikeOut();
    // Every face that is not fixed-pitch is stored as 0, so another stored pitch value does not
    // survive a round trip.
    spec.Pitch = font.fixedPitch() ? 2 : 0;
}

QColor ToQColor(std::int32_t colour)
{
    if (colour >= 0)
        return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // System colours keep their index in the low byte.
    const QPalette pal = QGuiApplication::palette();
    // The colour is read from the application palette at call time, so it follows the current
    // theme.
    switch (colour & 0xFF) {
    case 5:
        return pal.color(QPalette::Base); // window background
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button); // button face
    case 18:
        return pal.color(QPalette::ButtonText);
    default:
        return pal.color(QPalette::Text); // window text
    }
}

std::int32_t FromQColor(const QColor& c)
{
    // Alpha is dropped and the result is never negative, so a system colour comes back as the
    // palette's RGB at that moment.
    return std::int32_t(c.red()) | (std::int32_t(c.green()) << 8) | (std::int32_t(c.blue()) << 16);
}
