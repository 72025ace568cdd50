/*
 * Reads stored fonts and colours from the "Fonts" and "Colours" sections of the settings registry
 * key, and converts fonts between the stored form and QFont. It also applies a chosen font and
 * colour to a text control.
 */
#include "client/Appearance.h"

#include "client/ClientContext.h"
#include "platform/AppError.h"
#include "platform/gui/FontMapping.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TWinRegistry.h"

namespace {
// Background colour used when none is stored.
constexpr std::int32_t kWhite = 0xFFFFFF;
}

FontSpec StoredFont(const std::string& name, const FontSpec& designed)
{
    TWinRegistry reg(ClientContext::SettingsKey());
    // Fields the stored text does not set keep the designed values; on a conversion error the
    // whole font goes back to designed.
    FontSpec font = designed;
    try {
        StringToFont(reg.ReadString("Fonts", name, ""), font);
    } catch (const EConvertError&) {
        font = designed;
    }
    return font;
}

QFont MessageTextFont()
{
    FontSpec designed;
    designed.Name = "Courier New";
    designed.Pitch = 2;
    designed.SetSize(10);
    return ToQFont(StoredFont("MessageViewerFont", designed));
}

QColor StoredColour(const std::string& name)
{
    TWinRegistry reg(ClientContext::SettingsKey());
    return ToQColor(reg.ReadInteger("Colours", name, kWhite));
}

FontSpec SpecFromFont(const QFont& font, const FontSpec& base)
{
    FontSpec spec = base;
    AssignFromQFont(spec, font);
    return spec;
}

QFont FontFromSpec(const FontSpec& spec) { return ToQFont(spec); }

// The colour goes into the Base role, the background of text entry controls; the rest of the
// palette stays.
void ApplyTextAppearance(QWidget* text, const std::optional<FontSpec>& font, const std::optional<QColor>& colour)
{
    if (font)
        text->setFont(FontFromSpec(*font));
    if (colour) {
        QPalette p = text->palette();
        p.setColor(QPalette::Base, *colour);
        text->setPalette(p);
    }
}
