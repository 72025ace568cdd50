#pragma once
// Puts the application's icon into the desktop's notification area while the
// program is minimised (or always, with SeparateIcon), takes the program off
// the task bar meanwhile, and reports mouse actions on the icon.

#include "controls/ControlEvents.h"
#include "controls/TrayIconBackend.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

class ApplicationWindow;

class TTrayIcon : public QObject {
public:
    // backend: the notification area (the desktop's when null); app: the application (the program's when null).
    explicit TTrayIcon(QObject* owner = nullptr, std::unique_ptr<TrayIconBackend> backend = nullptr,
                       ApplicationWindow* app = nullptr);
    ~TTrayIcon() override;

    bool Active() const { return active_; }
    void SetActive(bool on);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    const QIcon& Icon() const { return icon_; }
    void SetIcon(const QIcon& icon);
    bool SeparateIcon() const { return separateIcon_; }
    void SetSeparateIcon(bool on);

    // Opened by a right click on the icon; not owned.
    QPointer<QMenu> PopupMenu;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // Right button, no modifier keys, cursor position on the screen.
    TMouseEvent OnRightClick;
    // Sender is the application object.
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

    // The application's minimise and restore events, as the application fires them.
    void AppMinimize(QObject* sender);
    void AppRestore(QObject* sender);

    // State, for the windows that use the icon and for tests.
    bool Minimised() const { return minimised_; }
    bool IconPending() const { return iconPending_; }
    bool ShellAvailable() const { return shellAvailable_; }
    // The tip the icon shows; empty for none.
    const QString& Tip() const { return tip_; }

private:
    void AddIcon();
    void RemoveIcon();
    void ModifyIcon();
    void TrayAction(TrayIconBackend::Action action);
    void AreaChanged();
    bool IconBelongs() const { return active_ && (minimised_ || separateIcon_); }

    std::unique_ptr<TrayIconBackend> backend_;
    ApplicationWindow* app_;
    bool active_ = false;
    bool separateIcon_ = false;
    std::string hint_;
    QIcon icon_;
    QString tip_;
    bool shellAvailable_ = false;
    bool minimised_ = false;
    bool iconPending_ = true;
};
