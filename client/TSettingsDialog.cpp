/*
 * Implements the base shared by the settings dialogs and a few helpers for validating text fields.
 * The constructor names the window after its position key. The destructor stores the window
 * position under that key, and RestorePosition reads it back once a subclass has built its layout.
 * AddButtons puts the subclass's content above an OK, Cancel and optional Help row. OK runs the
 * virtual CheckAll and accepts only when it passes. AddEdit, ReadInteger and PortFieldProblem
 * serve subclasses that build and check line edits.
 */
#include "client/TSettingsDialog.h"

#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "platform/gui/ModalRunner.h"
#include "store/views/FormPosition.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSettingsDialog::TSettingsDialog(QWidget* owner, const std::string& positionKey, const QString& caption,
                                 int helpContext)
    : QDialog(owner), positionKey_(positionKey), helpContext_(helpContext)
{
    SetDialogBorder(this, BorderIcons::None);
    setObjectName(QString::fromStdString(positionKey));
    setWindowTitle(caption);
}

TSettingsDialog::~TSettingsDialog()
{
    try {
        SaveFormPosition(this, positionKey_);
    } catch (...) {
        // A settings file that cannot be written must not stop the dialog from closing.
    }
}

void TSettingsDialog::RestorePosition()
{
    // Subclasses call this last, after AddButtons and any setFixedSize, so that the stored
    // geometry is applied to a dialog whose size is already settled.
    Guarded([this] { RestoreFormPosition(this, positionKey_); });
}

QDialogButtonBox* TSettingsDialog::AddButtons(QLayout* content, const QString& okName)
{
    auto* box = new QDialogButtonBox(this);
    ok_ = box->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(okName);
    ok_->setDefault(true);
    cancel_ = box->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName("CancelBtn");
    // A context of 0 or less means no Help button: TSignatureForm passes 0, while TSetupForm
    // passes a positive context.
    if (helpContext_ > 0) {
        QPushButton* help = box->addButton(tr("Help"), QDialogButtonBox::HelpRole);
        help->setObjectName("HelpBtn");
        connect(help, &QPushButton::clicked, this, [this] { HelpService::ShowContext(helpContext_); });
    }
    // OK never accepts directly. CheckAll decides, and a false result keeps the dialog open.
    connect(ok_, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            if (CheckAll())
                accept();
        });
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The outer layout is installed on the dialog itself, with the subclass's content above the
    // button row.
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(content);
    outer->addWidget(box);
    return box;
}

QLineEdit* AddEdit(QFormLayout* form, const char* objectName, const QString& label)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    form->addRow(label, edit);
    return edit;
}

bool ReadInteger(const QString& text, int& value)
{
    bool ok = false;
    // Whitespace around the number is ignored, so " 110 " reads as 110. Text such as "80a", or
    // text that is empty, fails and leaves value as it was.
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

std::string PortFieldProblem(const QString& text, const std::string& description)
{
    constexpr int kMaxPort = 65535;
    int port = 0;
    // Traced: "abc" gets the first message, "0" or "70000" gets the range message, and "25"
    // returns an empty string.
    if (!ReadInteger(text, port))
        return "You must specify a number for " + description;
    // A number out of range is still a number: say which numbers are ports.
    if (port < 1 || port > kMaxPort)
        return "You must specify a number from 1 to 65535 for " + description;
    return {};
}
