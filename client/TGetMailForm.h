#pragma once
// The "Getting Mail" dialog: drives one POP3 transfer of one account and
// shows its progress; what the transfer delivers goes to its incoming-mail
// sink (mailbox 1, attachments, kill list, identifiers, unread counts).

#include "client/core/IncomingMailSink.h"
#include "transport/GetMail.h"

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
struct ClientContext;

class TGetMailForm : public QDialog {
    Q_OBJECT
public:
    // context: its mailbox store, attachment store and address book take what arrives.
    TGetMailForm(QWidget* owner, ClientContext& context);
    ~TGetMailForm() override;

    QLabel* Status;
    QLabel* Subject;
    QProgressBar* ProgressBar1;
    QLabel* MessagesLeft;
    QPushButton* Stop;
    GetMail* GetMail1;

    // The account's identifier list, a file name in the mailbox folder.
    std::string UIDLFileName;
    // Stored messages are deleted on the server.
    bool DeleteFromHostNow = false;
    // At least one message was stored in mailbox 1.
    bool MessageStored() const { return sink_->MessageStored; }
    // The caption of the error box the transfer ended with; empty when none.
    std::string Failure;

    // After the dialog has closed: writes the identifier list when the end of
    // the transfer did not (a stop), so stored messages are not fetched again.
    void FinishTransfer();

    void StopClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void WMStartCheck();
    void GetMail1MailInfo(GetMailInfo info, const std::string& addinfo);
    void GetMail1MailError(GetMailError code, const std::string& addinfo);
    void GetMail1HeadersLoaded();
    void GetMail1MessageLoaded();
    void GetMail1Done();
    void GetMail1MessageRefused(const std::string& reason);

    void CountMessageDone();
    void ShowMessagesLeft();
    void ShowError();
    void ShowRefused();
    void SetStatus(const char* text);
    void SetProgress(int percent);

    std::unique_ptr<IncomingMailSink> sink_;
    bool started_ = false;
    // Why the account's lists could not be read; the transfer does not start.
    std::string beginFailure_;
    int MessagesLeftCount = 0;
    std::int64_t MessageSize = 0;
    std::int64_t BytesReceived = 0;
    std::string shownSubject_;
    QTimer* progressTimer_ = nullptr;
    int progress_ = 0;

    // The first error of the transfer, shown once the connection is closed.
    GetMailError errorCode_ = gmeNone;
    std::string errorText_;
    // Messages left on the server in this transfer, as told to the user.
    std::vector<std::string> refusedNotes_;
};
