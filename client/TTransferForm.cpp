/*
 * Asks the user which mailbox to file messages into. ChooseMailbox fills the list with the store's
 * mailbox titles and shows the dialog modally. It turns the chosen row into a mailbox number
 * counted from 1, with 0 for Cancel or for no valid choice.
 */
#include "client/TTransferForm.h"

#include "platform/gui/DialogBorder.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/TNMailBox.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TTransferForm::TTransferForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("TransferForm");
    setWindowTitle(tr("File Message(s)"));
    SetDialogBorder(this, BorderIcons::SystemMenu);
    // As designed, or as wide as the title bar needs for the whole caption.
    setFixedSize(std::max(183, TitleBarWidth(this, windowTitle())), 245);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    Mailboxes = new QListWidget(this);
    Mailboxes->setObjectName("Mailboxes");
    column->addWidget(Mailboxes, 1);
    auto* row = new QHBoxLayout;
    OkBtn = new QPushButton(tr("OK"), this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    BitBtn2 = new QPushButton(tr("Cancel"), this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setToolTip(tr("Cancel"));
    row->addWidget(OkBtn);
    row->addWidget(BitBtn2);
    column->addLayout(row);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Mailboxes, &QListWidget::itemDoubleClicked, this, [this] { MailboxesDblClick(); });
}

void TTransferForm::OkBtnClick()
{
    // OK closes the dialog only when a current row exists and is selected; otherwise the dialog
    // stays open.
    if (Mailboxes->currentRow() >= 0 && Mailboxes->currentItem() && Mailboxes->currentItem()->isSelected())
        done(QDialog::Accepted);
}

void TTransferForm::MailboxesDblClick() { OkBtnClick(); }

int TTransferForm::ChooseMailbox(QWidget* owner, const TNMailBox& store)
{
    TTransferForm dialog(owner);
    const int count = static_cast<int>(store.MailBoxes().size());
    // Mailbox titles are numbered from 1, so list row r shows mailbox r + 1.
    for (int i = 1; i <= count; ++i)
        dialog.Mailboxes->addItem(BytesToScreen(store.MailBoxTitle(i)));
    if (ModalRunner::ShowModal(&dialog) != QDialog::Accepted)
        return 0;
    const int row = dialog.Mailboxes->currentRow();
    // Row 0 gives mailbox 1, and a row outside the list gives 0, the same as Cancel.
    return row >= 0 && row < count ? row + 1 : 0;
}
