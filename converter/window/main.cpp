// The mailbox utility's main block.

#include "converter/window/TMainForm.h"
#include "converter/window/UtilitySignals.h"
#include "platform/StartPoint.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before anything else: a signal while the utility starts is held, not
    // fatal, and closes the window as Close does once it can.
    UtilitySignals::Hold();
    ZVK_START_POINT("start", UtilitySignals::Received);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fenlow");
    ZVK_START_POINT("application", UtilitySignals::Received);
    TMainForm form;
    UtilitySignals::ActOn(&form, [&form] { form.EndBySignal(); });
    form.show();
    ZVK_START_POINT("running", UtilitySignals::Received);
    return app.exec();
}
