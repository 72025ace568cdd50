#pragma once
// The border of a dialog of the original system: the buttons its title bar
// carries, and a size the user cannot change. A window manager offers no
// maximise box for a window of fixed size.

#include <Qt>

class QString;
class QWidget;

enum class BorderIcons {
    None,                  // the title alone: the dialog's own buttons close it
    SystemMenu,            // the close box
    SystemMenuAndMinimize, // the close and minimise boxes
};

// Sets the window flags for icons (plus extra, e.g. stays on top) and fixes
// the dialog's size when it is first shown, unless it is fixed already: that
// of its layout's contents, or the size it was given when it has no layout.
// Call it in the constructor.
void SetDialogBorder(QWidget* dialog, BorderIcons icons, Qt::WindowFlags extra = {});

// The least width at which a window manager's title bar shows caption whole:
// the text in the title face (bold, as most managers draw it) and room for the
// window's menu button and up to three buttons, each about as wide as the bar is high.
int TitleBarWidth(const QWidget* window, const QString& caption);
