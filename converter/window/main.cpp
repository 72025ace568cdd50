// The mailbox utility's main block.

#include "converter/window/TMainForm.h"
#include "platform/StartPoint.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before anything else: a signal while the utility starts is held, not
    // fatal, and closes the window as Close does once it can.
    TerminationSignals::Hold();
    ZVK_START_POINT("start");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fenlow");
    ZVK_START_POINT("application");
    TMainForm form;
    TerminationSignals::ActOn(&form, [&form] { form.EndBySignal(); });
    form.show();
    ZVK_START_POINT("running");
    return app.exec();
}
