#pragma once
// The stored fonts and background colours of the three kinds of text: the
// message lists, the view windows' message text and the compose windows' text.

#include "platform/FontSpec.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

// A value left empty was not chosen: what holds it keeps its own.
struct TAppearance {
    std::optional<FontSpec> MailboxViewerFont, MessageViewerFont, EditorFont;
    std::optional<QColor> MailboxViewerColour, MessageViewerColour, EditorColour;
};

// The stored font text applied to designed; a text that cannot be read counts
// as none, so a damaged value never stops a window from opening.
FontSpec StoredFont(const std::string& name, const FontSpec& designed);
// The stored background colour, white when none is stored.
QColor StoredColour(const std::string& name);

// The font of message text, on the screen and on paper: the stored message
// viewer font, else the designed one.
QFont MessageTextFont();

// A text control takes the font and the background colour chosen; one not chosen stays.
void ApplyTextAppearance(QWidget* text, const std::optional<FontSpec>& font, const std::optional<QColor>& colour);

// A font as the settings hold it, from the font on the screen, and back.
FontSpec SpecFromFont(const QFont& font, const FontSpec& base);
QFont FontFromSpec(const FontSpec& spec);
