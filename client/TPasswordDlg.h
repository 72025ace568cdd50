#pragma once
// Asks for the password of a POP3 account that the settings do not hold.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* owner);
    ~TPasswordDlg() override;

    QLabel* Label1;
    QLineEdit* Password;
    QPushButton* OKBtn;
};
