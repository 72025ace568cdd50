#pragma once
// The notification area of the desktop, through QSystemTrayIcon.

#include "controls/TrayIconBackend.h"

#include <QObject>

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
};
