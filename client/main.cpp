// The client's main block.

#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "platform/BlockedCloseWatcher.h"
#include "platform/HelpService.h"
#include "platform/InstanceLock.h"
#include "platform/MessageService.h"
#include "platform/ProgramFolder.h"
#include "platform/SignalCloser.h"
#include "platform/ZvkApplication.h"

int main(int argc, char** argv)
{
    ZvkApplication app(argc, argv);
    HelpService::SetHelpFile("Zelvikmail32.hlp");
    InstanceLock lock(ProgramFolder());
    if (!lock.Acquire()) {
        MessageService::ShowMessage("Zelvik Mail is already running for the program folder " + ProgramFolder());
        return 1;
    }
    RegisterMailboxWindows();
    TMailMainForm window;
    CloseOnTerminationSignals(&window, [&window] { window.SignalClose(); });
    WatchBlockedCloseRequests(&window, [&window] { window.CloseRequestedWhileBlocked(); });
    window.showMaximized();
    return app.exec();
}
