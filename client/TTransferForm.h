#pragma once
// The "File Message(s)" dialog: the list of every mailbox's title, in
// mailbox-number order, from which the user picks where messages go.

#include <QDialog>

class QListWidget;
class QPushButton;
class TNMailBox;

class TTransferForm : public QDialog {
    Q_OBJECT
public:
    explicit TTransferForm(QWidget* owner);

    // Fills the list from store, shows the dialog modally and frees it: the
    // chosen mailbox number, or 0 when the dialog was cancelled.
    static int ChooseMailbox(QWidget* owner, const TNMailBox& store);

    QListWidget* Mailboxes = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Closes with OK only when an entry is chosen.
    void OkBtnClick();
    void MailboxesDblClick();
};
