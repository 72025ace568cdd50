#pragma once
// The "Sending Message" dialog: the view of one message's send (see
// client/core/MessageSend.h), its status text, bar and Stop. Its result is
// mrOk when the message went out, mrCancel otherwise.

#include "client/core/MessageSend.h"

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TSendMailForm : public QDialog, public MessageSendHost {
    Q_OBJECT
public:
    // stop runs for Stop, for Escape and for a close as Cancel.
    TSendMailForm(QWidget* owner, std::function<void()> stop);
    ~TSendMailForm() override;

    QLabel* Status;
    QProgressBar* ProgressBar1;
    QPushButton* Stop;

    void ShowStatus(const std::string& text) override;
    void ShowProgress(int position) override;
    void ShowBox(const SendingBox& box) override;
    // The send has ended: the dialog closes, as OK when the message went out.
    void Finish(bool sent);

    void StopClick();
    void reject() override;

private:
    std::function<void()> stop_;
    QTimer* paintTimer_ = nullptr;
    int position_ = 0;
    bool finished_ = false;
};

// Shows a box the sending asks for through the message service.
void ShowSendingBox(const SendingBox& box);
