#pragma once
// Between the stored font and colour values and Qt's.

#include "platform/FontSpec.h"

#include <QColor>
#include <QFont>
#include <cstdint>

QFont ToQFont(const FontSpec& spec);
// Takes name, size, pitch and style from font; colour and pixels per inch stay.
void AssignFromQFont(FontSpec& spec, const QFont& font);

// A stored colour (0x00BBGGRR, or negative for a system colour) as a QColor.
QColor ToQColor(std::int32_t colour);
// A QColor as a stored colour.
std::int32_t FromQColor(const QColor& colour);
