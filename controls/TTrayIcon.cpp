#include "controls/TTrayIcon.h"

#include "controls/ApplicationWindow.h"
#include "controls/SystemTrayBackend.h"
#include "platform/AppError.h"
#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"

#include <QCursor>
#include <QGuiApplication>
#include <exception>

namespace {

// The notification area shows at most this many characters of a tip.
const int TipCapacity = 63;

QString TipOf(const QString& text) { return text.left(TipCapacity); }

} // namespace

TTrayIcon::TTrayIcon(QObject* owner, std::unique_ptr<TrayIconBackend> backend, ApplicationWindow* app)
    : QObject(owner), backend_(backend ? std::move(backend) : std::make_unique<SystemTrayBackend>()),
      app_(app ? app : &ApplicationWindow::Instance()), icon_(QGuiApplication::windowIcon())
{
    setObjectName("TTrayIcon");
    shellAvailable_ = backend_->Available();
    // Until a hint is set, the tip is the application's title.
    tip_ = TipOf(BytesToScreen(MessageService::ApplicationTitle()));
    backend_->OnAction = [this](TrayIconBackend::Action a) { TrayAction(a); };
    backend_->OnAreaChanged = [this] { AreaChanged(); };
    app_->OnMinimize = [this](QObject* sender) { AppMinimize(sender); };
    app_->OnRestore = [this](QObject* sender) { AppRestore(sender); };
    app_->HandlerOwner = this;
    minimised_ = app_->Window() && app_->Window()->isMinimized();
}

TTrayIcon::~TTrayIcon()
{
    if (active_)
        RemoveIcon();
    backend_->OnAction = nullptr;
    backend_->OnAreaChanged = nullptr;
    if (app_->HandlerOwner == this) {
        app_->OnMinimize = nullptr;
        app_->OnRestore = nullptr;
        app_->HandlerOwner = nullptr;
    }
}

void TTrayIcon::SetActive(bool on)
{
    active_ = on;
    if (IconBelongs())
        AddIcon();
    else
        RemoveIcon();
}

void TTrayIcon::SetSeparateIcon(bool on)
{
    separateIcon_ = on;
    if (on && active_)
        AddIcon();
    else if (!on && active_ && !minimised_)
        RemoveIcon();
}

void TTrayIcon::SetHint(const std::string& hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    // An empty hint means no tip, not the application's title again.
    tip_ = TipOf(BytesToScreen(hint_));
    ModifyIcon();
}

void TTrayIcon::SetIcon(const QIcon& icon)
{
    if (&icon == &icon_)
        return;
    icon_ = icon;
    ModifyIcon();
}

void TTrayIcon::AddIcon()
{
    if (!active_ || !shellAvailable_ || !iconPending_)
        return;
    if (!backend_->Add(icon_, tip_))
        throw EAppError("Cannot create shell notification icon");
    iconPending_ = false;
}

void TTrayIcon::RemoveIcon()
{
    if (shellAvailable_)
        backend_->Remove();
    iconPending_ = true;
}

void TTrayIcon::ModifyIcon()
{
    if (active_ && shellAvailable_)
        backend_->Modify(icon_, tip_);
}

void TTrayIcon::TrayAction(TrayIconBackend::Action action)
{
    switch (action) {
    case TrayIconBackend::Action::LeftUp:
        if (OnClick)
            OnClick(this);
        break;
    case TrayIconBackend::Action::Activate:
        // The host's only click stands for the double click too, or the
        // window hidden behind the icon could not be restored by it.
        if (OnClick)
            OnClick(this);
        if (OnDblClick)
            OnDblClick(this);
        break;
    case TrayIconBackend::Action::LeftDoubleClick:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case TrayIconBackend::Action::RightUp: {
        const QPoint at = QCursor::pos();
        if (PopupMenu && (!app_->WindowVisible() || separateIcon_))
            PopupMenu->popup(at);
        if (OnRightClick)
            OnRightClick(this, Qt::RightButton, Qt::NoModifier, at.x(), at.y());
        break;
    }
    }
}

void TTrayIcon::AreaChanged()
{
    shellAvailable_ = backend_->Available();
    // Whether it went or came, the area holds no icon of ours now.
    backend_->Remove();
    iconPending_ = true;
    if (!shellAvailable_) {
        // Hidden behind an icon that is gone, the window could not be reached
        // again: it comes back as a click on the icon would bring it.
        if (active_ && minimised_ && !app_->WindowVisible())
            app_->Restore();
        return;
    }
    if (!IconBelongs())
        return;
    try {
        AddIcon();
    } catch (const EAppError&) {

        return; // the window stays where the user can reach it
    }
    if (minimised_)
        app_->HideWindow();
}

void TTrayIcon::AppMinimize(QObject* sender)
{
    std::exception_ptr failure;
    if (active_ && shellAvailable_) {
        try {
            if (iconPending_)
                AddIcon();
        } catch (const EAppError&) {
            failure = std::current_exception();
        }
        // Hidden without an icon, the program could not be reached again: it stays minimised instead.
        if (!iconPending_)
            app_->HideWindow();
    }
    minimised_ = true;
    if (OnMinimize)
        OnMinimize(sender);
    if (failure)
        std::rethrow_exception(failure);
}

void TTrayIcon::AppRestore(QObject* sender)
{
    if (active_ && shellAvailable_) {
        app_->ShowRestored();
        if (!separateIcon_)
            RemoveIcon();
    }
    if (OnRestore)
        OnRestore(sender);
    minimised_ = false;
}
