// The client's main block.

#include "platform/InstanceLock.h"
#include "platform/MessageService.h"
#include "platform/ProgramFolder.h"
#include "platform/SignalCloser.h"
#include "platform/TextCodec.h"
#include "platform/ZvkApplication.h"

#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char** argv)
{
    ZvkApplication app(argc, argv);
    InstanceLock lock(ProgramFolder());
    if (!lock.Acquire()) {
        MessageService::ShowMessage("Zelvik Mail is already running for the program folder " + ProgramFolder());
        return 1;
    }
    QMainWindow window;
    window.setObjectName("MailMainForm");
    window.setWindowTitle(BytesToScreen(app.Title()));
    window.setCentralWidget(new QMdiArea(&window));
    window.resize(800, 600);
    CloseOnTerminationSignals(&window);
    window.show();
    return app.exec();
}
