// The mailbox utility's main block.

#include "converter/window/TMainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fenlow");
    TMainForm form;
    form.show();
    return app.exec();
}
