#pragma once
// The "Getting Mail" dialog: the view of one account's transfer in a mail
// check run. It shows the run's progress and answers its questions (the
// password, the boxes); its Stop button stops the account. The run holds
// every step.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TGetMailForm : public QDialog {
    Q_OBJECT
public:
    // stopAccount: what its Stop button (or a close) asks of the run it shows.
    TGetMailForm(QWidget* owner, std::function<void()> stopAccount);
    ~TGetMailForm() override;

    QLabel* Status;
    QLabel* Subject;
    QProgressBar* ProgressBar1;
    QLabel* MessagesLeft;
    QPushButton* Stop;

    // What the run shows.
    void ShowStatus(const char* text, const std::string& detail);
    void ShowSubject(const std::string& subject);
    void ShowProgress(int percent);
    void ShowMessagesLeft(int count);
    // What the run asks; the answer is nullopt when the dialog was closed meanwhile.
    void AskPassword(const std::function<void(std::optional<std::string>)>& answer);
    static void ShowError(const std::string& text);
    static void ShowTransferError(const std::string& text, const std::string& caption);
    static void ShowRefused(const std::string& text);
    // The account is over: the dialog closes.
    void AccountEnded(bool transferOK);

    void StopClick();
    void reject() override;

private:
    // Paints the latest values now.
    void ShowLatest();
    void ShowLater();

    std::function<void()> stopAccount_;
    // The run's values change many times a message; the dialog shows the
    // latest a few times a second instead of painting every change.
    QTimer* progressTimer_ = nullptr;
    int progress_ = 0;
    const char* statusText_ = nullptr;
    std::string statusDetail_;
    std::string subject_;
    int messagesLeft_ = 0;
};
