#pragma once
// The address book viewer's entry list. Its own class, so that a drop target
// can tell a drag that comes from the address list.

#include <QListWidget>

class TAddressBookList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};
