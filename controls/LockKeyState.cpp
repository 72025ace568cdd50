/*
 * Reads the Num, Caps and Scroll Lock lamps by name through XKB on the X display Qt uses. It
 * returns 0 without X support, without a Qt application or without a display.
 */
#include "controls/LockKeyState.h"

#include <QGuiApplication>

#ifdef ZVK_HAVE_X11
// After Qt: the X headers define macros that clash with Qt's names.
#include <X11/XKBlib.h>
#endif

int LockKeyState::Read()
{
#ifdef ZVK_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return 0;
    static const char* const names[] = {"Num Lock", "Caps Lock", "Scroll Lock"};
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
        // With True, a lamp name the server does not know gives 0, and its bit stays off.
        const Atom lamp = XInternAtom(display, names[i], True);
        Bool on = False;
        if (lamp != 0 && XkbGetNamedIndicator(display, lamp, nullptr, &on, nullptr, nullptr) && on)
            mask |= 1 << i;
    }
    return mask;
#else
    return 0;
#endif
}
