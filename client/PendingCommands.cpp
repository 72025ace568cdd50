#include "client/PendingCommands.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstring>
#include <vector>

namespace {

struct PendingCommand {
    const char* Window; // object name of the window that holds the command
    const char* Command;
};

// No command waits for its window now; one still to come
// would be a row here.
const std::vector<PendingCommand> kPending = {};

} // namespace

QString NotAvailableHint() { return QObject::tr(" Not available in this version"); }

void DisablePendingCommands(QWidget* window)
{
    const QByteArray name = window->objectName().toUtf8();
    for (const PendingCommand& p : kPending) {
        if (name != p.Window)
            continue;
        if (auto* a = window->findChild<QAction*>(p.Command)) {
            a->setEnabled(false);
            a->setStatusTip(NotAvailableHint());
        } else if (auto* w = window->findChild<QWidget*>(p.Command)) {
            w->setEnabled(false);
            w->setStatusTip(NotAvailableHint());
        }
    }
}
