#include "store/views/FormPosition.h"

#include "platform/AppError.h"
#include "platform/gui/WindowGeometry.h"
#include "store/SettingsUtilities.h"

#include <optional>

void SaveFormPosition(QWidget* form, const std::string& key)
{
    TFormPosition p;
    p.State = static_cast<int>(CurrentShowState(form));
    if (p.State == static_cast<int>(WindowShowState::Minimized)) {
        // The stored place stays; one stored as an icon opens normally again.
        std::optional<TFormPosition> stored;
        try {
            stored = ReadFormPositionValue(key);
        } catch (const EConvertError&) {
            return; // said when it was restored
        }
        if (!stored || stored->State != static_cast<int>(WindowShowState::Minimized))
            return;
        p = *stored;
        p.State = static_cast<int>(WindowShowState::Normal);
        WriteFormPositionValue(key, p);
        return;
    }
    const WindowBounds b = CurrentBounds(form);
    p.Top = b.Top;
    p.Left = b.Left;
    p.Height = b.Height;
    p.Width = b.Width;
    WriteFormPositionValue(key, p);
}

void RestoreFormPosition(QWidget* form, const std::string& key)
{
    const auto p = ReadFormPositionValue(key);
    if (!p)
        return;
    ApplyShowState(form, static_cast<WindowShowState>(p->State));
    if (p->State != 2)
        ApplyBounds(form, {p->Top, p->Left, p->Height, p->Width});
}
