#pragma once
// The "Sending Message" dialog: drives one SMTP send of one message and
// shows its progress. Its result is mrOk when the server accepted the
// message, mrCancel otherwise (an error, Stop, the program ending).

#include "client/core/SendingStatus.h"
#include "transport/SendMail.h"

#include <QDialog>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TSendMailForm : public QDialog {
    Q_OBJECT
public:
    // The caller fills SendMail1, shows the dialog modally and reads the result.
    explicit TSendMailForm(QWidget* owner);
    ~TSendMailForm() override;

    QLabel* Status;
    QProgressBar* ProgressBar1;
    QPushButton* Stop;
    SendMail* SendMail1;

    void StopClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void WMStartSending();
    void SendMail1MailInfo(SendMailInfo info, const std::string& addinfo);
    void SendMail1MailError(SendMailError code);
    void SendMail1Done();
    void Finish(int result);
    void ShowError();

    SendingStatus progress_;
    QTimer* paintTimer_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    // The first error of the send, shown once the transfer has ended.
    SendMailError errorCode_ = smeNone;
};
