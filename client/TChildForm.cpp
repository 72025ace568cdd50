#include "client/TChildForm.h"

#include "platform/TextFile.h"
#include "platform/gui/MessageService.h"

#include <QEvent>

TChildForm::TChildForm(QWidget* parent) : QWidget(parent) {}

void TChildForm::SaveCommand()
{
    FileRequest r;
    r.Type = FileRequest::Save;
    r.Caption = "Save Message Text";
    r.Filter = "Text|*.txt";
    const auto picked = MessageService::FileDialog(r);
    if (!picked.empty())
        WriteTextLines(picked.front(), SaveLines());
}

bool TChildForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        emit Activated(this);
    return QWidget::event(e);
}
