#include "client/TGetMailForm.h"

#include "client/ClientContext.h"
#include "client/TPasswordDlg.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>

namespace {

std::optional<std::int64_t> Number(const std::string& s)
{
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return n;
}

struct ErrorText {
    const char* Caption;
    const char* Text;
};

// The box for a transfer error code; none for 0 and codes above 19.
std::optional<ErrorText> ErrorTextOf(GetMailError code)
{
    switch (code) {
    case gmeWinsockNotInitialized:
        return ErrorText{"Winsock Error", "The winsock interface could not be initialized. Make sure that winsock is "
                                          "installed on your system."};
    case gmeNetworkDown:
    case gmeNetworkUnreachable:
    case gmeAddressNotAvailable:
    case gmeHostUnreachable:
        return ErrorText{"Network Down Error",
                         "The network is down. Make sure that you have established a connection to the network."};
    case gmeAddressInvalid:
    case gmeAddressResolution:
        return ErrorText{"Name Resolution Error",
                         "Zelvik mail 32 could not find your POP3 mail server. Check that you are connected to your "
                         "service provider and that your setup information is correct."};
    case gmeComponentError:
    case gmeGeneralWinsockError:
    case gmeUnknownError:
        return ErrorText{"Unexpected Error", "An unexpected error occured"};
    case gmeConnectionAborted:
    case gmeConnectionReset:
    case gmePrematureDisconnect:
        return ErrorText{"Premature Disconnect Error", "The connection was unexpectedly closed by the remote server"};
    case gmeTimeout:
        return ErrorText{"Connect Timeout Error", "The connection attempt to the server timed out."};
    case gmeOutOfSockets:
        return ErrorText{"Out of Sockets Error",
                         "The winsock is out of sockets. Close a winsock application before trying again."};
    case gmeConnectionRefused:
        return ErrorText{"Connection Rejected Error",
                         "The mail server refused the connection. Make sure that you have entered the correct value "
                         "in setup for your POP3 server."};
    case gmeUnexpectedResponse:
        return ErrorText{"Unexpected Response Error",
                         "An unexpected response was received from the mail server. Make sure that you have entered "
                         "the correct value in setup for your POP3 port."};
    case gmeAccessDenied:
        return ErrorText{"Access Denied Error",
                         "The server rejected the login either because the user ID or password you specified is "
                         "incorrect, or your account is being accessed by another program."};
    default:
        return std::nullopt;
    }
}

// Lets the dialog repaint and its Stop button work from inside a socket event.
// Socket events stay queued: the transfer's reader must not be entered twice.
void LetWindowsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers); }

} // namespace

TGetMailForm::TGetMailForm(QWidget* owner, ClientContext& context) : QDialog(owner)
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
    connect(progressTimer_, &QTimer::timeout, this, [this] { ProgressBar1->setValue(progress_); });
    bottom->addWidget(MessagesLeft, 1);
    bottom->addWidget(Stop);
    column->addWidget(Status);
    column->addWidget(Subject);
    column->addWidget(ProgressBar1);
    column->addLayout(bottom);

    GetMail1 = new GetMail(this);
    GetMail1->setObjectName("GetMail1");
    GetMail1->Mail_Port = 110;
    GetMail1->TimeoutConnect = 100;
    GetMail1->TimeoutArp = 80;
    sink_ = std::make_unique<IncomingMailSink>(*GetMail1, *context.Mailbox, *context.Attachments, *context.AddressBook);
    GetMail1->OnMailInfo = [this](GetMail*, GetMailInfo i, const std::string& s) { GetMail1MailInfo(i, s); };
    GetMail1->OnMailError = [this](GetMail*, GetMailError e, const std::string& s) { GetMail1MailError(e, s); };
    GetMail1->OnHeadersLoaded = [this](GetMail*) { GetMail1HeadersLoaded(); };
    GetMail1->OnMessageLoaded = [this](GetMail*) { GetMail1MessageLoaded(); };
    GetMail1->OnAttachmentGetLocation = [this](GetMail*, TMIMEAttachment* a) { sink_->AttachmentGetLocation(*a); };
    GetMail1->OnAttachmentStored = [this](GetMail*, TMIMEAttachment* a) { sink_->AttachmentStored(*a); };
    GetMail1->OnDone = [this](GetMail*) { GetMail1Done(); };
    GetMail1->OnMessageRefused = [this](GetMail*, const std::string& why) { GetMail1MessageRefused(why); };
    GetMail1->OnCommitGroup = [this](GetMail*, const std::vector<std::string>& ids) { sink_->CommitGroup(ids); };
}

TGetMailForm::~TGetMailForm()
{
    // The component goes first, so no event of it reaches a half-destroyed dialog.
    GetMail1->OnMailInfo = nullptr;
    GetMail1->OnMailError = nullptr;
    GetMail1->OnMessageRefused = nullptr;
    GetMail1->OnDone = nullptr;
    GetMail1->OnCommitGroup = nullptr;
    // The sink holds the component: it goes first.
    sink_.reset();
    delete GetMail1;
}

void TGetMailForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (started_)
        return;
    started_ = true;
    sink_->UIDLFileName = UIDLFileName;
    sink_->DeleteFromHost = DeleteFromHostNow;
    try {
        sink_->Begin();
    } catch (const std::exception& e) {
        // Told once the dialog runs; nothing is fetched for this account.
        beginFailure_ = e.what();
    }
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { WMStartCheck(); }); }, Qt::QueuedConnection);
}

void TGetMailForm::WMStartCheck()
{
    // Closed before it started: there is no transfer to run.
    if (!isVisible())
        return;
    if (!beginFailure_.empty()) {
        Failure = beginFailure_;
        MessageService::ShowError(beginFailure_);
        done(QDialog::Rejected);
        return;
    }
    sink_->MessageStored = false;
    sink_->UseUIDLList = true;
    GetMail1->Opt_DeleteKnown = DeleteFromHostNow;
    if (GetMail1->User_Password.empty()) {
        // Asked for this transfer only; the answer is never stored.
        TPasswordDlg dlg(this);
        ModalRunner::ShowModal(&dlg);
        // Stopped (or the program ended) while the password was asked for.
        if (!isVisible())
            return;
        GetMail1->User_Password = ScreenToBytes(dlg.Password->text());
    }
    GetMail1->SetMail_Action(TGetMailAction::Get_Mail);
}

void TGetMailForm::SetStatus(const char* text) { Status->setText(tr(text)); }

void TGetMailForm::SetProgress(int percent)
{
    // The bar moves many times a message; painting each step would cost more
    // than the transfer, so it shows the latest value a few times a second.
    progress_ = percent;
    if (!progressTimer_->isActive())
        progressTimer_->start();
}

void TGetMailForm::ShowMessagesLeft()
{
    MessagesLeft->setText(MessagesLeftCount > 0 ? tr("Messages left: ") + QString::number(MessagesLeftCount) : QString());
}

void TGetMailForm::GetMail1MailInfo(GetMailInfo info, const std::string& addinfo)
{
    switch (info) {
    case gmiConnected:
    case gmiResolved:
        Status->setText(tr("Connected to ") + BytesToScreen(addinfo));
        break;
    case gmiDisconnected:
        SetStatus("Disconnected");
        break;
    case gmiMessageCount: {
        const auto n = Number(addinfo);
        MessagesLeftCount = n && *n >= 0 && *n <= INT_MAX ? static_cast<int>(*n) : -1;
        if (MessagesLeftCount > 0)
            MessagesLeft->setText(tr("Messages left: ") + BytesToScreen(addinfo));
        break;
    }
    case gmiMessageSize:
        sink_->MessageStarts();
        if (!GetMail1->Opt_Preview)
            SetStatus("Getting Message");
        SetProgress(0);
        MessageSize = Number(addinfo).value_or(0);
        break;
    case gmiBytesReceived: {
        if (shownSubject_ != GetMail1->Msg_Subject) {
            shownSubject_ = GetMail1->Msg_Subject;
            Subject->setText(BytesToScreen(shownSubject_));
        }
        const auto n = Number(addinfo);
        if (!n)
            break;
        BytesReceived = *n;
        // A server may send more than it announced: the bar stops at its end.
        if (MessageSize > 0)
            SetProgress(static_cast<int>(std::clamp<std::int64_t>(BytesReceived * 100 / MessageSize, 0, 100)));
        break;
    }
    case gmiGettingUIDL:
        SetStatus("Getting message list");
        break;
    case gmiUIDLSupport:
        GetMail1->Opt_Preview = addinfo == "0";
        sink_->UIDLSupport(addinfo);
        break;
    case gmiLoggedIn:
        SetStatus("Logged in to server.");
        break;
    case gmiLoggingIn:
        SetStatus("Logging in");
        break;
    case gmiResolving:
        Status->setText(tr("Resolving ") + BytesToScreen(addinfo));
        break;
    default:
        break; // command lines are never shown
    }
}

void TGetMailForm::CountMessageDone()
{
    --MessagesLeftCount;
    ShowMessagesLeft();
    Subject->clear();
    shownSubject_.clear();
}

void TGetMailForm::GetMail1HeadersLoaded()
{
    switch (sink_->HeadersLoaded()) {
    case IncomingMailSink::HeaderOutcome::Kill:
        CountMessageDone();
        SetStatus("Skipping unwanted garbage");
        return;
    case IncomingMailSink::HeaderOutcome::Fetch:
        SetStatus("Getting Message");
        return;
    case IncomingMailSink::HeaderOutcome::KnownSkip:
        CountMessageDone();
        SetStatus("Skipping previously retrieved messages");
        return;
    }
}

void TGetMailForm::GetMail1MessageLoaded()
{
    switch (sink_->MessageLoaded()) {
    case IncomingMailSink::MessageOutcome::Killed:
        CountMessageDone();
        SetStatus("Deleting unwanted garbage");
        SetProgress(100);
        return;
    case IncomingMailSink::MessageOutcome::Empty:
        CountMessageDone();
        return;
    case IncomingMailSink::MessageOutcome::Stored:
        break;
    }
    SetProgress(100);
    LetWindowsRun();
    sink_->AfterStored();
    LetWindowsRun();
    CountMessageDone();
    LetWindowsRun();
}

void TGetMailForm::GetMail1MessageRefused(const std::string& reason)
{
    refusedNotes_.push_back(sink_->MessageRefused(reason));
    CountMessageDone();
}

void TGetMailForm::ShowRefused()
{
    if (refusedNotes_.empty())
        return;
    std::string text = "These messages cannot be read here and were left on the server. They will not be fetched again.";
    for (const std::string& note : refusedNotes_)
        text += "\r\r" + note;
    refusedNotes_.clear();
    MessageService::MessageDlg(text, MsgDlgType::Warning, mbOK, "Messages Left on the Server");
}

void TGetMailForm::GetMail1MailError(GetMailError code, const std::string& addinfo)
{
    // The box waits for the end of the transfer: a modal box inside a socket
    // event would let the same socket's events run under it.
    if (errorCode_ != gmeNone)
        return;
    errorCode_ = code;
    errorText_ = addinfo;
}

void TGetMailForm::ShowError()
{
    const GetMailError code = errorCode_;
    errorCode_ = gmeNone;
    const auto box = ErrorTextOf(code);
    if (!box)
        return;
    Failure = box->Caption;
    // A failed store says why, in place of the unexplained "unexpected error";
    // the component's own reason follows the other texts that can hide it.
    std::string text = box->Text;
    if (sink_->StoreFailed() && code == gmeComponentError)
        text = errorText_;
    else if ((code == gmeComponentError || code == gmeUnexpectedResponse) && !errorText_.empty())
        text += "\r\r" + errorText_;
    MessageService::MessageDlg(text, MsgDlgType::Error, mbOK, box->Caption);
}

void TGetMailForm::GetMail1Done()
{
    // Recorded before the box: an end while the box is open must not make
    // the next check fetch the same messages again.
    Guarded([this] { sink_->CountUnread(); });
    Guarded([this] { sink_->WriteIdentifiers(); });
    Guarded([this] { sink_->KeepAddedSenders(); });
    ShowError();
    ShowRefused();
    sink_->End();
    done(GetMail1->Transfer_OK ? QDialog::Accepted : QDialog::Rejected);
}

void TGetMailForm::FinishTransfer()
{
    if (!started_)
        return;
    // Stopped mid-transfer: what was stored is recorded; its deletions are left to the next check.
    GetMail1->CommitGroup();
    Guarded([this] { sink_->CountUnread(); });
    sink_->WriteIdentifiers();
    Guarded([this] { sink_->KeepAddedSenders(); });
}

void TGetMailForm::StopClick()
{
    GetMail1->Stop();
    QDialog::reject();
}

void TGetMailForm::reject() { StopClick(); }
