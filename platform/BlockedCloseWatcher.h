#pragma once
// A window manager's request to close a window that a modal dialog blocks
// never reaches the window: Qt drops it unseen. This notices such a request
// (on X11) and reports it, so the program can say why it does not close.

#include <functional>

class QWidget;

// onRequest runs from the event loop, after the request was seen.
void WatchBlockedCloseRequests(QWidget* window, std::function<void()> onRequest);
