/*
 * Builds Qt menu actions from TMenuItem rows. A row with a null name becomes a separator, and each
 * command runs through Guarded. Hints split at the first '|' into a tool tip and a status tip.
 */
#include "client/MenuItems.h"

#include "platform/gui/Guarded.h"
#include "platform/gui/ModalRunner.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

QAction* AddMenuItem(QMenu* menu, QObject* context, const TMenuItem& item)
{
    if (!item.name) {
        menu->addSeparator();
        return nullptr;
    }
    QAction* a = menu->addAction(QObject::tr(item.caption));
    a->setObjectName(item.name);
    if (item.shortcut)
        a->setShortcut(QKeySequence(item.shortcut));
    if (item.hint)
        SetHint(a, QObject::tr(item.hint));
    if (item.command)
        QObject::connect(a, &QAction::triggered, context, [cmd = item.command] { Guarded(cmd); });
    return a;
}

void AddMenuItems(QMenu* menu, QObject* context, const std::vector<TMenuItem>& items,
                  std::map<std::string, QAction*>* byName)
{
    for (const auto& it : items)
        if (QAction* a = AddMenuItem(menu, context, it); a && byName)
            (*byName)[it.name] = a;
}

void SetHint(QAction* a, const QString& hint)
{
    // "Open|Open a mailbox" gives tip "Open" and status "Open a mailbox"; with "a|b|c", the status
    // is "b|c"; with no bar, the status is the untrimmed text.
    const int bar = hint.indexOf('|');
    a->setToolTip(bar < 0 ? hint.trimmed() : hint.left(bar).trimmed());
    a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

void SetHint(QWidget* w, const QString& hint)
{
    const int bar = hint.indexOf('|');
    w->setToolTip(bar < 0 ? hint.trimmed() : hint.left(bar).trimmed());
    w->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
