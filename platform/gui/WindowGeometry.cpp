/*
 * Reads and applies a window's show state and bounds. Each function acts on the widget that
 * GeometryHolder picks, which is the MDI sub-window frame for a window shown in the MDI area and
 * the window itself otherwise.
 */
#include "platform/gui/WindowGeometry.h"

#include <QMdiSubWindow>
#include <QWidget>

QWidget* GeometryHolder(QWidget* window)
{
    if (!window)
        return nullptr;
    // The frame is used only when the window is the sub-window's own content; a widget nested
    // deeper is used as it is.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()); sub && sub->widget() == window)
        return sub;
    return window;
}

WindowShowState CurrentShowState(QWidget* window)
{
    QWidget* w = GeometryHolder(window);
    if (w->isMaximized())
        return WindowShowState::Maximized;
    if (w->isMinimized())
        return WindowShowState::Minimized;
    return WindowShowState::Normal;
}

void ApplyShowState(QWidget* window, WindowShowState state)
{
    QWidget* w = GeometryHolder(window);
    // Other state flags, such as full screen or active, are kept; Normal clears both minimised and
    // maximised.
    Qt::WindowStates s = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == WindowShowState::Maximized)
        s |= Qt::WindowMaximized;
    else if (state == WindowShowState::Minimized)
        s |= Qt::WindowMinimized;
    w->setWindowState(s);
}

WindowBounds CurrentBounds(QWidget* window)
{
    QWidget* w = GeometryHolder(window);
    const QPoint p = w->pos();
    const QSize s = w->size();
    // The values are in the struct's field order: Top, Left, Height, Width.
    return {p.y(), p.x(), s.height(), s.width()};
}

void ApplyBounds(QWidget* window, const WindowBounds& b)
{
    QWidget* w = GeometryHolder(window);
    // pos() and move() both use the frame's corner, so a saved Left and Top give back the same
    // place.
    w->move(b.Left, b.Top);
    w->resize(b.Width, b.Height);
}
