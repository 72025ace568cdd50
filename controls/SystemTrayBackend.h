#pragma once
// The notification area of the desktop, through QSystemTrayIcon. Qt does not
// say when the area's host comes or goes, so its name on the session bus is
// watched here.

#include "controls/TrayIconBackend.h"

#include <QObject>

class QDBusServiceWatcher;
class QSystemTrayIcon;

class SystemTrayBackend : public QObject, public TrayIconBackend {
public:
    SystemTrayBackend();
    ~SystemTrayBackend() override;

    bool Available() const override;
    bool Add(const QIcon& icon, const QString& tip) override;
    void Remove() override;
    void Modify(const QIcon& icon, const QString& tip) override;

private:
    QSystemTrayIcon* tray_;
    QDBusServiceWatcher* host_;
    bool activationsOnly_ = false;
};
