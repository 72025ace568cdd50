// The client's main block.

#include "client/ProgramIcon.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "platform/gui/BlockedCloseWatcher.h"
#include "platform/gui/HelpService.h"
#include "platform/InstanceLock.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/ProgramFolder.h"
#include "platform/gui/SignalCloser.h"
#include "platform/StartPoint.h"
#include "platform/TerminationSignals.h"
#include "platform/gui/ZvkApplication.h"

int main(int argc, char** argv)
{
    // Before anything else: a signal while the program starts is held, not
    // fatal, and ends it as Exit does once it can.
    TerminationSignals::Hold();
    ZVK_START_POINT("start", TerminationSignals::Received);
    ZvkApplication app(argc, argv);
    // Until the main window exists a signal only closes an open box;
    // nothing was read yet, so nothing is written.
    TerminationSignals::ActOn(&app, [] { ProgramEnd::Request(); });
    ZVK_START_POINT("application", TerminationSignals::Received);
    app.setWindowIcon(ProgramIcon()); // the dialogs' too
    HelpService::SetHelpFile("Zelvikmail32.hlp");
    InstanceLock lock(ProgramFolder());
    if (!lock.Acquire()) {
        MessageService::ShowMessage("Zelvik Mail is already running for the program folder " + ProgramFolder());
        return TerminationSignals::Received() ? 0 : 1;
    }
    RegisterClientWindows();
    TMailMainForm window;
    window.OnClosed = [] { QCoreApplication::exit(0); };
#ifdef ZVK_START_POINTS
    window.OnStartedUp = [] { ZVK_START_POINT("started", TerminationSignals::Received); };
#endif
    ZVK_START_POINT("window", TerminationSignals::Received);
    CloseOnTerminationSignals(&window, [&window] { window.SignalClose(); });
    WatchBlockedCloseRequests(&window, [&window] { window.CloseRequestedWhileBlocked(); });
    window.showMaximized();
    ZVK_START_POINT("running", TerminationSignals::Received);
    return app.exec();
}
