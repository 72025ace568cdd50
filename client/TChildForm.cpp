#include "client/TChildForm.h"

#include <QEvent>

TChildForm::TChildForm(QWidget* parent) : QWidget(parent) {}

bool TChildForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        emit Activated(this);
    return QWidget::event(e);
}
