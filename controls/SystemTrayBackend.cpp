#include "controls/SystemTrayBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

namespace {

// Where the desktop's notification area takes its icons in.
const char* const kWatcherService = "org.kde.StatusNotifierWatcher";

} // namespace

SystemTrayBackend::SystemTrayBackend()
    : tray_(new QSystemTrayIcon(this)), host_(new QDBusServiceWatcher(kWatcherService, QDBusConnection::sessionBus(),
                                                                      QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Qt picks the StatusNotifierItem protocol when its watcher is there as
    // the icon is made; such a host sends one activation, never a double click.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    activationsOnly_ = bus && bus->isServiceRegistered(kWatcherService).value();
    QObject::connect(host_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        if (OnAreaChanged)
            OnAreaChanged();
    });
    QObject::connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!OnAction)
            return;
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            OnAction(activationsOnly_ ? Action::Activate : Action::LeftUp);
            break;
        case QSystemTrayIcon::DoubleClick:
            OnAction(Action::LeftDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            OnAction(Action::RightUp);
            break;
        default:
            break;
        }
    });
}

SystemTrayBackend::~SystemTrayBackend() = default;

bool SystemTrayBackend::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool SystemTrayBackend::Add(const QIcon& icon, const QString& tip)
{
    // Qt shows nothing for an empty picture or without a notification area.
    if (!Available() || icon.isNull())
        return false;
    tray_->setIcon(icon);
    tray_->setToolTip(tip);
    tray_->show();
    return tray_->isVisible();
}

void SystemTrayBackend::Remove() { tray_->hide(); }

void SystemTrayBackend::Modify(const QIcon& icon, const QString& tip)
{
    tray_->setIcon(icon);
    tray_->setToolTip(tip);
}
