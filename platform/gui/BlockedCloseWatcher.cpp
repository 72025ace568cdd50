/*
 * Calls a given function when the window manager asks to close a window while another modal window
 * blocks it; the existing comment below notes that an unblocked window gets its close from Qt
 * itself. WatchBlockedCloseRequests interns the two atoms of the close protocol and installs a
 * BlockedCloseFilter on the application. The filter checks each native X event and queues the
 * callback on the window. Without XCB support the function does nothing.
 */
#include "platform/gui/BlockedCloseWatcher.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef ZVK_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Intern(xcb_connection_t* c, const char* name)
{
    // A blocking round trip to the X server; when no reply comes back, the atom is XCB_ATOM_NONE
    // rather than an error.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // XCB allocates the reply and the caller must free it; free on a null pointer does nothing.
    std::free(reply);
    return atom;
}

class BlockedCloseFilter : public QAbstractNativeEventFilter {
public:
    BlockedCloseFilter(QWidget* window, std::function<void()> onRequest, xcb_atom_t protocols, xcb_atom_t del)
        : window_(window), onRequest_(std::move(onRequest)), protocols_(protocols), delete_(del)
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // window_ turns null once the window is destroyed, so events after that are passed on
        // untouched.
        if (type != "xcb_generic_event_t" || !window_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit marks an event sent by another client, as a window manager's close request
        // is, so it is masked off before the comparison.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        // Only a 32-bit WM_PROTOCOLS message whose first datum is WM_DELETE_WINDOW and whose
        // target is this window's native handle counts.
        if (m->format != 32 || m->type != protocols_ || m->data.data32[0] != delete_ || m->window != window_->winId())
            return false;
        // Not blocked: Qt delivers the close itself.
        const QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || modal == window_->windowHandle())
            return false;
        // Queued, so the callback runs later from the event loop and not inside native event
        // processing; returning false still lets Qt see the event.
        QMetaObject::invokeMethod(window_, onRequest_, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> onRequest_;
    xcb_atom_t protocols_, delete_;
};

} // namespace

void WatchBlockedCloseRequests(QWidget* window, std::function<void()> onRequest)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return; // another platform (offscreen, Wayland): nothing to watch here
    xcb_connection_t* c = x11->connection();
    auto* filter = new BlockedCloseFilter(window, std::move(onRequest), Intern(c, "WM_PROTOCOLS"),
                                          Intern(c, "WM_DELETE_WINDOW"));
    // The filter lives as long as the window; it is removed before it is deleted, so the
    // application never calls a freed filter.
    qGuiApp->installNativeEventFilter(filter);
    QObject::connect(window, &QObject::destroyed, qGuiApp, [filter] {
        qGuiApp->removeNativeEventFilter(filter);
        delete filter;
    });
}

#else

void WatchBlockedCloseRequests(QWidget*, std::function<void()>) {}

#endif
