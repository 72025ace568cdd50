/*
 * Implements the shared parts of MDI child windows: closing together with the sub-window frame,
 * Escape to close, the Save command, and the Activated signal.
 */
#include "client/TChildForm.h"

#include "platform/TextFile.h"
#include "platform/gui/MessageService.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QShortcut>

TChildForm::TChildForm(QWidget* parent) : QWidget(parent) {}

void TChildForm::CloseOnEscape()
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    key->setObjectName("CloseOnEscape");
    // Fires only while focus is in this form or one of its children, so Escape closes the child
    // the user is working in.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, &TChildForm::CloseWindow);
}

std::string TChildForm::PickMessageTextFile(bool save, const std::string& filter)
{
    FileRequest r;
    r.Type = save ? FileRequest::Save : FileRequest::Open;
    r.Caption = "Save Message Text";
    r.Filter = filter;
    const auto picked = MessageService::FileDialog(r);
    // Only the first chosen path is used.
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
    // Emitted on show as well as on activation, so a newly opened child also triggers the enabling
    // rule.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        emit Activated(this);
    return QWidget::event(e);
}
