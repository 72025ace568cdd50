// The client's main block.

#include "client/ProgramIcon.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "platform/gui/BlockedCloseWatcher.h"
#include "platform/gui/HelpService.h"
#include "platform/InstanceLock.h"
#include "platform/gui/MessageService.h"
#include "platform/ProgramFolder.h"
#include "platform/gui/SignalCloser.h"
#include "platform/gui/ZvkApplication.h"

int main(int argc, char** argv)
{
    ZvkApplication app(argc, argv);
    app.setWindowIcon(ProgramIcon()); // the dialogs' too
    HelpService::SetHelpFile("Zelvikmail32.hlp");
    InstanceLock lock(ProgramFolder());
    if (!lock.Acquire()) {
        MessageService::ShowMessage("Zelvik Mail is already running for the program folder " + ProgramFolder());
        return 1;
    }
    RegisterClientWindows();
    TMailMainForm window;
    CloseOnTerminationSignals(&window, [&window] { window.SignalClose(); });
    WatchBlockedCloseRequests(&window, [&window] { window.CloseRequestedWhileBlocked(); });
    window.showMaximized();
    return app.exec();
}
