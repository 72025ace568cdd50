/*
 * Shows the progress of one message's send as its MessageSendHost, with status text and a bar
 * redrawn by a timer. Its Stop button calls back into the sender. Finish closes the dialog with
 * mrOk or mrCancel; after that, Stop and close requests do nothing.
 */
#include "client/TSendMailForm.h"

#include "platform/TextCodec.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/MessageService.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

TSendMailForm::TSendMailForm(QWidget* owner, std::function<void()> stop) : QDialog(owner), stop_(std::move(stop))
{
    setObjectName("SendMailForm");
    setWindowTitle(tr("Sending Message"));
    SetDialogBorder(this, BorderIcons::SystemMenu);
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);
    setFixedSize(248, 83);
    auto* column = new QVBoxLayout(this);
    Status = new QLabel(this);
    Status->setObjectName("Status");
    Status->setAlignment(Qt::AlignCenter);
    Status->setFixedWidth(243);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, SendingStatus::kBarMax);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Stop = new QPushButton(tr("Stop"), this);
    Stop->setObjectName("Stop");
    // Not auto-default, so focus never makes Stop the button that Enter presses.
    Stop->setAutoDefault(false);
    connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
    column->addWidget(Status, 0, Qt::AlignHCenter);
    column->addWidget(ProgressBar1);
    column->addWidget(Stop, 0, Qt::AlignHCenter);
    // The bar moves for every piece sent; it is painted a few times a second.
    paintTimer_ = new QTimer(this);
    // Single-shot and started only when idle, so many ShowProgress calls within 100 ms give one
    // repaint with the latest position.
    paintTimer_->setSingleShot(true);
    paintTimer_->setInterval(100);
    connect(paintTimer_, &QTimer::timeout, this, [this] { ProgressBar1->setValue(position_); });
}

TSendMailForm::~TSendMailForm() = default;

void TSendMailForm::ShowStatus(const std::string& text) { Status->setText(BytesToScreen(text)); }

void TSendMailForm::ShowProgress(int position)
{
    // Example: positions 10, 20 and 30 within one interval set the bar once, to 30.
    position_ = position;
    if (!paintTimer_->isActive())
        paintTimer_->start();
}

void TSendMailForm::ShowBox(const SendingBox& box) { ShowSendingBox(box); }

void TSendMailForm::Finish(bool sent)
{
    finished_ = true;
    // Stopped so a pending tick cannot set the bar after the dialog has closed.
    paintTimer_->stop();
    done(sent ? mrOk : mrCancel);
}

void TSendMailForm::StopClick()
{
    // After Finish, or with no stop callback, a click does nothing.
    if (!finished_ && stop_)
        stop_();
}

// Escape and the close button come here; the dialog stays open until Finish closes it.
void TSendMailForm::reject() { StopClick(); }

void ShowSendingBox(const SendingBox& box)
{
    // Each kind picks its box; only Error passes the caption.
    switch (box.Type) {
    case SendingBox::Kind::Message:
        MessageService::ShowMessage(box.Text);
        return;
    case SendingBox::Kind::Information:
        MessageService::MessageDlg(box.Text, MsgDlgType::Information, mbOK);
        return;
    case SendingBox::Kind::Error:
        MessageService::MessageDlg(box.Text, MsgDlgType::Error, mbOK, box.Caption);
        return;
    case SendingBox::Kind::Fault:
        MessageService::ShowError(box.Text);
        return;
    }
}
