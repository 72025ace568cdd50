#include "client/TSendMailForm.h"

#include "platform/TextCodec.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "store/Settings.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

TSendMailForm::TSendMailForm(QWidget* owner) : QDialog(owner)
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
    Stop->setAutoDefault(false);
    connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
    column->addWidget(Status, 0, Qt::AlignHCenter);
    column->addWidget(ProgressBar1);
    column->addWidget(Stop, 0, Qt::AlignHCenter);
    // The bar moves for every piece sent; it is painted a few times a second.
    paintTimer_ = new QTimer(this);
    paintTimer_->setSingleShot(true);
    paintTimer_->setInterval(100);
    connect(paintTimer_, &QTimer::timeout, this, [this] { ProgressBar1->setValue(progress_.Position); });

    SendMail1 = new SendMail(this);
    SendMail1->setObjectName("SendMail1");
    SendMail1->SMTP_Port = 25;
    SendMail1->KeepConnectionOpen = false;
    SendMail1->TimeoutConnect = 100;
    SendMail1->TimeoutArp = 80;
    SendMail1->OnMailInfo = [this](SendMail*, SendMailInfo i, const std::string& s) { SendMail1MailInfo(i, s); };
    SendMail1->OnMailError = [this](SendMail*, SendMailError e, const std::string& s) { SendMail1MailError(e, s); };
    SendMail1->OnDone = [this](SendMail*) { SendMail1Done(); };
}

TSendMailForm::~TSendMailForm()
{
    // No event of the component may reach a half-destroyed dialog.
    SendMail1->OnMailInfo = nullptr;
    SendMail1->OnMailError = nullptr;
    SendMail1->OnDone = nullptr;
    delete SendMail1;
}

void TSendMailForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (started_)
        return;
    started_ = true;
    Status->setText(tr("Connecting to ") + BytesToScreen(Settings.SMTP.Server));
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { WMStartSending(); }); }, Qt::QueuedConnection);
}

void TSendMailForm::WMStartSending()
{
    // Stopped before the send began.
    if (finished_ || !isVisible())
        return;
    SendMail1->SMTP_Server = Settings.SMTP.Server;
    SendMail1->SMTP_Port = static_cast<std::uint16_t>(Settings.SMTP.Port);
    SendMail1->SetAction(TMailAction::Send_Mail);
}

void TSendMailForm::SendMail1MailInfo(SendMailInfo info, const std::string& addinfo)
{
    const int before = progress_.Position;
    if (const auto text = progress_.Info(info, addinfo))
        Status->setText(BytesToScreen(*text));
    if (progress_.Position != before && !paintTimer_->isActive())
        paintTimer_->start();
    // Posted: the store is not written inside the socket's event.
    if (info == smiMessageAccepted)
        QMetaObject::invokeMethod(this, [this] { RunAccepted(); }, Qt::QueuedConnection);
}

void TSendMailForm::RunAccepted()
{
    if (acceptedRun_ || !OnAccepted || !SendMail1->Transfer_OK)
        return;
    acceptedRun_ = true;
    try {
        OnAccepted();
    } catch (...) {
        acceptedError_ = std::current_exception();
    }
}

void TSendMailForm::FinishAccepted()
{
    RunAccepted();
    if (acceptedError_)
        std::rethrow_exception(std::exchange(acceptedError_, nullptr));
}

void TSendMailForm::SendMail1MailError(SendMailError code, const std::string& text)
{
    // The box waits for the end of the send: a modal box inside a socket
    // event would let the same socket's events run under it.
    if (errorCode_ != smeNone)
        return;
    errorCode_ = code;
    errorText_ = text;
}

void TSendMailForm::ShowError()
{
    const SendMailError code = std::exchange(errorCode_, smeNone);
    const auto box = SendingStatus::ErrorBoxOf(code);
    if (!box)
        return;
    // A refusal says the server's own reason after the general text.
    std::string text = box->Text;
    if ((code == smeUnexpectedResponse || code == smeComponentError) && !errorText_.empty())
        text += "\r\r" + errorText_;
    MessageService::MessageDlg(text, MsgDlgType::Error, mbOK, box->Caption);
}

void TSendMailForm::SendMail1Done()
{
    if (finished_)
        return;
    ShowError();
    Finish(SendMail1->Transfer_OK ? mrOk : mrCancel);
}

void TSendMailForm::Finish(int result)
{
    finished_ = true;
    paintTimer_->stop();
    done(result);
}

void TSendMailForm::StopClick()
{
    if (finished_)
        return;
    finished_ = true;
    // Stopped after the server took the message (while it quits): it was sent,
    // and must not be sent again from the queue.
    const bool accepted = SendMail1->Transfer_OK;
    SendMail1->SetAction(TMailAction::Cancel_SendMail);
    SendMail1->SetWinsockStarted(false);
    Finish(accepted ? mrOk : mrCancel);
}

void TSendMailForm::reject() { StopClick(); }
