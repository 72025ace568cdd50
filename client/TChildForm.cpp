#include "client/TChildForm.h"

#include "platform/TextFile.h"
#include "platform/gui/MessageService.h"

#include <QEvent>
#include <QMdiSubWindow>

TChildForm::TChildForm(QWidget* parent) : QWidget(parent) {}

std::string TChildForm::PickMessageTextFile(bool save, const std::string& filter)
{
    FileRequest r;
    r.Type = save ? FileRequest::Save : FileRequest::Open;
    r.Caption = "Save Message Text";
    r.Filter = filter;
    const auto picked = MessageService::FileDialog(r);
    return picked.empty() ? std::string() : picked.front();
}

void TChildForm::CloseWindow()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TChildForm::SaveCommand()
{
    const std::string path = PickMessageTextFile(true, "Text|*.txt");
    if (!path.empty())
        WriteTextLines(path, SaveLines());
}

bool TChildForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        emit Activated(this);
    return QWidget::event(e);
}
