#pragma once
// The notification area as the tray icon component sees it, so that tests can
// stand in for a desktop that has none.

#include <QIcon>
#include <QString>
#include <functional>

class TrayIconBackend {
public:
    // Activate: a click on a host that delivers no double click (a
    // StatusNotifierItem host only activates the icon).
    enum class Action { LeftUp, LeftDoubleClick, Activate, RightUp };

    virtual ~TrayIconBackend() = default;
    // The desktop has a notification area.
    virtual bool Available() const = 0;
    // Puts the icon into the area; false when the desktop refuses.
    virtual bool Add(const QIcon& icon, const QString& tip) = 0;
    virtual void Remove() = 0;
    // New picture or tip; also sent while the icon is not shown.
    virtual void Modify(const QIcon& icon, const QString& tip) = 0;

    // Mouse actions on the icon.
    std::function<void(Action)> OnAction;
    // The notification area came or went (Available() says which); an icon
    // in an area that went is gone with it.
    std::function<void()> OnAreaChanged;
};
