#include "store/views/FormPosition.h"

#include "platform/gui/WindowGeometry.h"
#include "store/SettingsUtilities.h"

void SaveFormPosition(QWidget* form, const std::string& key)
{
    TFormPosition p;
    p.State = static_cast<int>(CurrentShowState(form));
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
