#pragma once
// What the spelling dialogs build alike: named controls, labels that name
// their control, and a column of buttons beside the fields.

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// w with its control name.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

inline QLabel* BuddyLabel(QWidget* dialog, const char* name, const QString& text, QWidget* buddy)
{
    auto* l = Named(new QLabel(text, dialog), name);
    l->setBuddy(buddy);
    return l;
}

// A button added to column; only the dialog's default button answers Return.
inline QPushButton* ColumnButton(QVBoxLayout* column, QWidget* dialog, const char* name, const QString& caption)
{
    auto* b = Named(new QPushButton(caption, dialog), name);
    b->setAutoDefault(false);
    column->addWidget(b);
    return b;
}
