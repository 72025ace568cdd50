/*
 * Helpers that build a QMouseEvent at a widget-local point and deliver it at once, so a test can
 * press, move and release without a real pointer.
 */
#pragma once
// Mouse events with the buttons held, sent straight to a widget.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The global position is mapped from the local one, so handlers that read either one see the
    // same point.
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, p, b, b);
}

inline void MoveHeld(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}

inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    // A release names the button that went up and reports no buttons held.
    SendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
