#pragma once
// The network setup: the user, the SMTP server and the main POP3 account.

#include "client/TSettingsDialog.h"

#include <vector>

class QLineEdit;

class TSetupForm : public TSettingsDialog {
public:
    explicit TSetupForm(QWidget* owner);
    ~TSetupForm() override;

    void FillFromSettings();
    void CopyToSettings() const;

    QLineEdit *NameEdt, *UserEdt, *ReturnAddressEdt, *OrganizationEdt, *SMTPServerEdt, *SMTPPortEdt, *POP3Server,
        *POP3Port, *POP3PasswordEdt;

    // The test run when the focus leaves a tagged field; false when it failed.
    bool UserEdtExit(QLineEdit* field);

protected:
    bool CheckAll() override;

private:
    void FocusChanged(QWidget* old, QWidget* now);
    std::vector<QLineEdit*> tagged_;
    QMetaObject::Connection focusWatch_;
    bool checking_ = false;
};
