/*
 * Sets the application title at start and wraps every event delivery in Guarded, so an exception
 * from any handler shows an error box instead of leaving Qt's event loop. The title is kept in
 * MessageService, which uses it as the caption of boxes that have none.
 */
#include "platform/gui/ZvkApplication.h"

#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/Version.h"

#include <exception>

ZvkApplication::ZvkApplication(int& argc, char** argv) : QApplication(argc, argv) { SetTitle(DefaultTitle()); }

std::string ZvkApplication::DefaultTitle()
{
    // Built from the product name, " ver. ", the version text, a dot and the build number.
    return std::string(ZVK_PRODUCT_NAME) + " ver. " + ZVK_VERSION_TEXT + "." + std::to_string(ZVK_BUILD_NUMBER);
}

void ZvkApplication::SetTitle(const std::string& title)
{
    // Not the display name: the window system would append that to every caption.
    MessageService::SetApplicationTitle(title);
}

const std::string& ZvkApplication::Title() { return MessageService::ApplicationTitle(); }

bool ZvkApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // When the handler throws, handled stays false, so the event counts as not handled.
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
