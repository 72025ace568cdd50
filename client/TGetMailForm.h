#pragma once
// The "Getting Mail" dialog: drives one POP3 transfer of one account, stores
// every delivered message in mailbox 1 with its attachments, applies the kill
// list, adds senders to the address book and keeps the account's list of
// fetched message identifiers.

#include "client/KillList.h"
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
class TAddressBook;
class TAttachmentManager;
class TNMailBox;
class TUIDLManager;

class TGetMailForm : public QDialog {
    Q_OBJECT
public:
    TGetMailForm(QWidget* owner, TNMailBox& mailbox, TAttachmentManager& attachments, TAddressBook& addressBook);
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
    bool MessageStored = false;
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
    void GetMail1AttachmentGetLocation(TMIMEAttachment& a);
    void GetMail1AttachmentStored(const TMIMEAttachment& a);
    void GetMail1Done();
    void GetMail1MessageRefused(const std::string& reason);
    void GetMail1CommitGroup(const std::vector<std::string>& identifiers);

    bool Killed() const;
    void StoreMessage();
    void CountMessageDone();
    void ShowMessagesLeft();
    void ShowError();
    void ShowRefused();
    std::string RefusedListPath() const;
    void WriteIdentifiers();
    void CountUnread();
    void SetStatus(const char* text);
    void SetProgress(int percent);

    TNMailBox& mailbox_;
    TAttachmentManager& attachments_;
    TAddressBook& addressBook_;
    std::string mailboxFolder_;
    KillList killList_;

    bool started_ = false;
    bool identifiersWritten_ = false;
    bool UseUIDLList = true;
    std::unique_ptr<TUIDLManager> UIDLManager;
    int MessagesLeftCount = 0;
    std::int64_t MessageSize = 0;
    std::int64_t BytesReceived = 0;
    std::int32_t MessageAttachStart = 0;
    std::int32_t MessageAttachEnd = 0;
    std::int32_t CurrentAttachment = 0;
    std::string shownSubject_;
    QTimer* progressTimer_ = nullptr;
    int progress_ = 0;

    // The first error of the transfer, shown once the connection is closed.
    GetMailError errorCode_ = gmeNone;
    std::string errorText_;
    bool storeFailed_ = false;
    // Why an attachment of the current message could not be registered.
    std::string attachmentFailure_;
    // Messages left on the server in this transfer, as told to the user.
    std::vector<std::string> refusedNotes_;
    bool hadRefused_ = false;
    // Messages stored and not yet added to mailbox 1's unread count.
    std::int32_t unreadToCount_ = 0;
};
