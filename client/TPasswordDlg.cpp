/*
 * Builds a small password prompt: a label, a masked line edit and a default OK button that accepts
 * the dialog. The window's position is restored when the dialog is built and saved again when it
 * is destroyed.
 */
#include "client/TPasswordDlg.h"

#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/ModalRunner.h"
#include "store/views/FormPosition.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordDlg::TPasswordDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("PasswordDlg");
    setWindowTitle(tr("Password"));
    SetDialogBorder(this, BorderIcons::None);
    setFont(QFont("Arial", 10));
    auto* column = new QVBoxLayout(this);
    Label1 = new QLabel(tr("Please enter your password:"), this);
    Label1->setObjectName("Label1");
    Password = new QLineEdit(this);
    Password->setObjectName("Password");
    Password->setEchoMode(QLineEdit::Password);
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(Label1);
    column->addWidget(Password);
    column->addWidget(OKBtn, 0, Qt::AlignHCenter);
    // The key must match the one the destructor saves under, or a moved window would not reopen
    // where it was left.
    Guarded([this] { RestoreFormPosition(this, "PasswordDlg"); });
}

TPasswordDlg::~TPasswordDlg()
{
    try {
        SaveFormPosition(this, "PasswordDlg");
    } catch (...) {
        // A settings file that cannot be written must not stop the dialog from closing.
    }
}
