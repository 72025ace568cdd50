#pragma once
// Event types shared by the program's own controls.

#include <QObject>
#include <functional>

using TNotifyEvent = std::function<void(QObject* sender)>;
// Button, modifier keys and the position (client coordinates unless an event says otherwise).
using TMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;
// The handler may change the key; 0 swallows it.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;
