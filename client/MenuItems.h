#pragma once
// Menus built from tables: one row an item, a row without a name a separator.

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QObject;
class QString;
class QWidget;

struct TMenuItem {
    const char* name; // objectName; null for a separator
    const char* caption;
    const char* shortcut;          // or null
    const char* hint;              // "short|long" or one text; or null
    std::function<void()> command; // runs guarded; empty: no command
};

// Adds item to menu; the action, or null for a separator.
QAction* AddMenuItem(QMenu* menu, QObject* context, const TMenuItem& item);
// Adds every row of items to menu; each action also into byName when given.
void AddMenuItems(QMenu* menu, QObject* context, const std::vector<TMenuItem>& items,
                  std::map<std::string, QAction*>* byName = nullptr);

// "short|long": the short text is the tool tip, the long one goes to the status panel.
void SetHint(QAction* action, const QString& hint);
void SetHint(QWidget* widget, const QString& hint);
