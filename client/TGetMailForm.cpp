/*
 * Shows one account's transfer in a mail check run. The Show methods only store values and arm a
 * single-shot 100 ms timer; ShowLatest then paints all stored values at once. Stop, Escape and the
 * window's close all go through StopClick to stopAccount_. The run then ends the account and calls
 * AccountEnded, which paints the last values and closes the dialog with the transfer's result.
 * Questions and errors are shown as modal dialogs.
 */
#include "client/TGetMailForm.h"

#include "client/TPasswordDlg.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TGetMailForm::TGetMailForm(QWidget* owner, std::function<void()> stopAccount)
    : QDialog(owner), stopAccount_(std::move(stopAccount))
{
    setObjectName("GetMailForm");
    setWindowTitle(tr("Getting Mail"));
    SetDialogBorder(this, BorderIcons::SystemMenuAndMinimize);
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);
    setFixedSize(262, 127);
    auto* column = new QVBoxLayout(this);
    Status = new QLabel(this);
    Status->setObjectName("Status");
    Status->setAlignment(Qt::AlignCenter);
    Subject = new QLabel(this);
    Subject->setObjectName("Subject");
    Subject->setAlignment(Qt::AlignCenter);
    QFont normal = font();
    normal.setBold(false);
    Subject->setFont(normal);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    auto* bottom = new QHBoxLayout;
    MessagesLeft = new QLabel(this);
    MessagesLeft->setObjectName("MessagesLeft");
    Stop = new QPushButton(tr("Stop"), this);
    Stop->setObjectName("Stop");
    Stop->setAutoDefault(false);
    connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
    progressTimer_ = new QTimer(this);
    progressTimer_->setSingleShot(true);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, [this] { ShowLatest(); });
    bottom->addWidget(MessagesLeft, 1);
    bottom->addWidget(Stop);
    column->addWidget(Status);
    column->addWidget(Subject);
    column->addWidget(ProgressBar1);
    column->addLayout(bottom);
}

TGetMailForm::~TGetMailForm() = default;

// Starts the timer only when it is idle. A burst of updates therefore paints once, 100 ms after
// the first update, and later updates do not push the paint back.
void TGetMailForm::ShowLater()
{
    if (!progressTimer_->isActive())
        progressTimer_->start();
}

void TGetMailForm::ShowLatest()
{
    // The timer is stopped so that a pending tick does not paint again when AccountEnded calls
    // this directly. A null statusText_ means no status has been set, and the label keeps its
    // text.
    progressTimer_->stop();
    // A label given the text it shows already is left as it is.
    if (statusText_)
        Status->setText(tr(statusText_) + BytesToScreen(statusDetail_));
    Subject->setText(BytesToScreen(subject_));
    // A count of zero or less empties the label.
    MessagesLeft->setText(messagesLeft_ > 0 ? tr("Messages left: ") + QString::number(messagesLeft_) : QString());
    if (ProgressBar1->value() != progress_)
        ProgressBar1->setValue(progress_);
}

void TGetMailForm::ShowStatus(const char* text, const std::string& detail)
{
    // Only the pointer is kept and then read at the next paint, so the text must still be valid
    // then; a string literal is.
    statusText_ = text;
    statusDetail_ = detail;
    ShowLater();
}

void TGetMailForm::ShowSubject(const std::string& subject)
{
    subject_ = subject;
    ShowLater();
}

void TGetMailForm::ShowProgress(int percent)
{
    progress_ = percent;
    ShowLater();
}

void TGetMailForm::ShowMessagesLeft(int count)
{
    messagesLeft_ = count;
    ShowLater();
}

void TGetMailForm::AskPassword(const std::function<void(std::optional<std::string>)>& answer)
{
    TPasswordDlg dlg(this);
    // Calls answer once on either path.
    ModalRunner::ShowModal(&dlg);
    // Stopped (or the program ended) while the password was asked for.
    if (!isVisible())
        return answer(std::nullopt);
    answer(ScreenToBytes(dlg.Password->text()));
}

void TGetMailForm::ShowError(const std::string& text) { MessageService::ShowError(text); }

void TGetMailForm::ShowTransferError(const std::string& text, const std::string& caption)
{
    MessageService::MessageDlg(text, MsgDlgType::Error, mbOK, caption);
}

void TGetMailForm::ShowRefused(const std::string& text)
{
    // The caption is fixed, unlike ShowTransferError's.
    MessageService::MessageDlg(text, MsgDlgType::Warning, mbOK, "Messages Left on the Server");
}

void TGetMailForm::AccountEnded(bool transferOK)
{
    // What the account ended on stays in the labels.
    ShowLatest();
    // Paints at once instead of waiting for the timer, then ends the dialog as Accepted or
    // Rejected.
    done(transferOK ? QDialog::Accepted : QDialog::Rejected);
}

void TGetMailForm::StopClick()
{
    // The run ends the account and closes the dialog (AccountEnded).
    if (stopAccount_)
        stopAccount_();
    else
        QDialog::reject();
}

// Escape and the window's close take the same path as Stop.
void TGetMailForm::reject() { StopClick(); }
