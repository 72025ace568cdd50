#include "client/PendingCommands.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstring>

namespace {

struct PendingCommand {
    const char* Window; // object name of the window that holds the command
    const char* Command;
};

const PendingCommand kPending[] = {
    {"MailMainForm", "KillList1"},
    {"MailMainForm", "MailboxFilters1"},
    {"MailMainForm", "FilterBtn"},
};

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
