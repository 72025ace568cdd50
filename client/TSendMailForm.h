#pragma once
// The "Sending Message" dialog: drives one SMTP send of one message and
// shows its progress. Its result is mrOk when the server accepted the
// message, mrCancel otherwise (an error, Stop, the program ending).

#include "client/core/SendingStatus.h"
#include "transport/SendMail.h"

#include <QDialog>
#include <exception>
#include <functional>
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

    // Runs as soon as the server has accepted the message, while the dialog
    // still waits for the server's leave: what it stores then survives a kill
    // in that wait, so a sent message is not left looking unsent.
    std::function<void()> OnAccepted;
    // After an OK result: runs OnAccepted when it has not run yet, and throws
    // what it threw.
    void FinishAccepted();

    void StopClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void WMStartSending();
    void SendMail1MailInfo(SendMailInfo info, const std::string& addinfo);
    void SendMail1MailError(SendMailError code, const std::string& text);
    void SendMail1Done();
    void Finish(int result);
    void ShowError();
    void RunAccepted();

    SendingStatus progress_;
    QTimer* paintTimer_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    // The first error of the send, shown once the transfer has ended.
    SendMailError errorCode_ = smeNone;
    std::string errorText_;
    bool acceptedRun_ = false;
    std::exception_ptr acceptedError_;
};
