#include "client/TGetMailForm.h"

#include "client/IdentifierListFile.h"
#include "client/SenderToAddressBook.h"
#include "client/TPasswordDlg.h"
#include "platform/DialogBorder.h"
#include "platform/MessageService.h"
#include "platform/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "transport/TUIDLManager.h"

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
#include <exception>
#include <optional>
#include <stdexcept>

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

TGetMailForm::TGetMailForm(QWidget* owner, TNMailBox& mailbox, TAttachmentManager& attachments,
                           TAddressBook& addressBook)
    : QDialog(owner), mailbox_(mailbox), attachments_(attachments), addressBook_(addressBook),
      mailboxFolder_(mailbox.MailBoxDirectory()), killList_(mailboxFolder_)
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
    GetMail1->OnMailInfo = [this](GetMail*, GetMailInfo i, const std::string& s) { GetMail1MailInfo(i, s); };
    GetMail1->OnMailError = [this](GetMail*, GetMailError e, const std::string& s) { GetMail1MailError(e, s); };
    GetMail1->OnHeadersLoaded = [this](GetMail*) { GetMail1HeadersLoaded(); };
    GetMail1->OnMessageLoaded = [this](GetMail*) { GetMail1MessageLoaded(); };
    GetMail1->OnAttachmentGetLocation = [this](GetMail*, TMIMEAttachment* a) { GetMail1AttachmentGetLocation(*a); };
    GetMail1->OnAttachmentStored = [this](GetMail*, TMIMEAttachment* a) { GetMail1AttachmentStored(*a); };
    GetMail1->OnDone = [this](GetMail*) { GetMail1Done(); };
    GetMail1->OnMessageRefused = [this](GetMail*, const std::string& why) { GetMail1MessageRefused(why); };
    GetMail1->OnCommitGroup = [this](GetMail*, const std::vector<std::string>& ids) { GetMail1CommitGroup(ids); };
}

TGetMailForm::~TGetMailForm()
{
    // The component goes first, so no event of it reaches a half-destroyed dialog.
    GetMail1->OnMailInfo = nullptr;
    GetMail1->OnMailError = nullptr;
    GetMail1->OnMessageRefused = nullptr;
    GetMail1->OnDone = nullptr;
    GetMail1->OnCommitGroup = nullptr;
    delete GetMail1;
}

void TGetMailForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (started_)
        return;
    started_ = true;
    GetMail1->UIDL_List = IdentifierListFile::Load(mailboxFolder_ + UIDLFileName);
    GetMail1->RefusedIdentifiers = IdentifierListFile::Load(RefusedListPath());
    hadRefused_ = !GetMail1->RefusedIdentifiers.empty();
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { WMStartCheck(); }); }, Qt::QueuedConnection);
}

void TGetMailForm::WMStartCheck()
{
    // Closed before it started: there is no transfer to run.
    if (!isVisible())
        return;
    MessageStored = false;
    UseUIDLList = true;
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
        attachmentFailure_.clear();
        MessageAttachStart = 0;
        MessageAttachEnd = 0;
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
        UseUIDLList = addinfo == "1";
        if (!UseUIDLList)
            UIDLManager = std::make_unique<TUIDLManager>(mailboxFolder_ + UIDLFileName);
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

bool TGetMailForm::Killed() const { return Settings.AdvOptions.UseKillFile && killList_.Matches(GetMail1->Msg_Text); }

void TGetMailForm::CountMessageDone()
{
    --MessagesLeftCount;
    ShowMessagesLeft();
    Subject->clear();
    shownSubject_.clear();
}

void TGetMailForm::GetMail1HeadersLoaded()
{
    if (Killed()) {
        // Stays on the server, unfetched.
        GetMail1->Opt_Skip = true;
        CountMessageDone();
        SetStatus("Skipping unwanted garbage");
        return;
    }
    const auto& refused = GetMail1->RefusedIdentifiers;
    GetMail1->Opt_Skip = UIDLManager && (!UIDLManager->IsNew(GetMail1->Msg_UIDL) ||
                                         std::find(refused.begin(), refused.end(), GetMail1->Msg_UIDL) != refused.end());
    if (!GetMail1->Opt_Skip) {
        SetStatus("Getting Message");
        return;
    }
    CountMessageDone();
    SetStatus("Skipping previously retrieved messages");
}

void TGetMailForm::StoreMessage()
{
    mailbox_.SetCurrentMailBoxNumber(1);
    mailbox_.Msg_Flag = 'U';
    mailbox_.Msg_Subject = GetMail1->Msg_Subject;
    mailbox_.Msg_From = GetMail1->Msg_From;
    mailbox_.Msg_To = GetMail1->Msg_To;
    mailbox_.Msg_Date = GetMail1->Msg_Date;
    mailbox_.Msg_Size = static_cast<std::int32_t>(std::clamp<long>(GetMail1->Msg_Size, 0, INT32_MAX));
    mailbox_.Msg_Text = GetMail1->Msg_Text;
    mailbox_.Msg_AttachStart = MessageAttachStart;
    mailbox_.Msg_AttachEnd = MessageAttachEnd;
    mailbox_.AppendMessageToGroup();
}

void TGetMailForm::GetMail1MessageLoaded()
{
    if (Killed()) {
        // Deleted on the server, not stored; its attachment files stay registered.
        GetMail1->Opt_Delete = true;
        CountMessageDone();
        SetStatus("Deleting unwanted garbage");
        SetProgress(100);
        return;
    }
    // A message without text has nothing to store: it stays on the server.
    if (GetMail1->Msg_Text.empty()) {
        CountMessageDone();
        return;
    }
    try {
        // A part whose file could not be registered would be lost with the message.
        if (!attachmentFailure_.empty())
            throw std::runtime_error(attachmentFailure_);
        StoreMessage();
    } catch (...) {
        // The component ends the transfer without deleting the message or
        // recording it, so the next check fetches it again.
        storeFailed_ = true;
        throw;
    }
    MessageStored = true;
    SetProgress(100);
    // Counted when its group is committed: one settings write, not one a message.
    ++unreadToCount_;
    LetWindowsRun();
    GetMail1->Opt_Delete = DeleteFromHostNow;
    const std::string& from = GetMail1->Msg_From;
    if (Settings.Options.AutoAddAddress && !from.empty() && from != "<>")
        AddSenderToAddressBook(addressBook_, from);
    LetWindowsRun();
    CountMessageDone();
    LetWindowsRun();
}

void TGetMailForm::GetMail1AttachmentGetLocation(TMIMEAttachment& a)
{
    // The storage path is fixed here, before the part is decoded.
    try {
        const std::int32_t n = attachments_.AddAttachment(a);
        CurrentAttachment = n;
        if (MessageAttachStart == 0)
            MessageAttachStart = n;
        MessageAttachEnd = n;
    } catch (const std::exception& e) {
        a.StoragePath.clear();
        if (attachmentFailure_.empty())
            attachmentFailure_ = e.what();
    }
}

void TGetMailForm::GetMail1AttachmentStored(const TMIMEAttachment& a)
{
    try {
        attachments_.UpdateAttachment(CurrentAttachment, a);
    } catch (const std::exception& e) {
        if (attachmentFailure_.empty())
            attachmentFailure_ = e.what();
    }
}

std::string TGetMailForm::RefusedListPath() const
{
    // Our own list beside the account's: "uidl.lst" has "uidl-refused.lst".
    return mailboxFolder_ + UIDLFileName.substr(0, UIDLFileName.rfind('.')) + "-refused.lst";
}

void TGetMailForm::GetMail1MessageRefused(const std::string& reason)
{
    // Without UIDL the component knows no identifier: the header's X-UIDL stands in.
    auto& refused = GetMail1->RefusedIdentifiers;
    const std::string& uidl = GetMail1->Msg_UIDL;
    if (!UseUIDLList && !uidl.empty() && std::find(refused.begin(), refused.end(), uidl) == refused.end())
        refused.push_back(uidl);
    refusedNotes_.push_back("From: " + GetMail1->Msg_From + "\rSubject: " + GetMail1->Msg_Subject + "\rReason: " + reason);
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
    if (storeFailed_ && code == gmeComponentError)
        text = errorText_;
    else if ((code == gmeComponentError || code == gmeUnexpectedResponse) && !errorText_.empty())
        text += "\r\r" + errorText_;
    MessageService::MessageDlg(text, MsgDlgType::Error, mbOK, box->Caption);
}

void TGetMailForm::WriteIdentifiers()
{
    if (identifiersWritten_)
        return;
    identifiersWritten_ = true;
    // Without UIDL every stored message's identifier was added as its group was committed.
    if (UseUIDLList)
        IdentifierListFile::Save(mailboxFolder_ + UIDLFileName, GetMail1->UIDL_List);
    // Written only where there is or was something to keep.
    if (hadRefused_ || !GetMail1->RefusedIdentifiers.empty())
        IdentifierListFile::Save(RefusedListPath(), GetMail1->RefusedIdentifiers);
}

void TGetMailForm::GetMail1CommitGroup(const std::vector<std::string>& identifiers)
{
    // Commit the group now: its messages are made durable in mailbox 1, then
    // their identifiers are added to the account's list and flushed; only
    // after this may the server delete them. A crash before it fetches this
    // group again, one after it nothing.
    mailbox_.SyncMailBox(1);
    IdentifierListFile::Append(mailboxFolder_ + UIDLFileName, identifiers);
    CountUnread();
}

void TGetMailForm::CountUnread()
{
    const std::int32_t n = unreadToCount_;
    unreadToCount_ = 0;
    // The messages are stored; only their count can be off.
    mailbox_.IncUnreadCount(mailbox_.MailBoxFileName(1), n);
}

void TGetMailForm::GetMail1Done()
{
    // Recorded before the box: an end while the box is open must not make
    // the next check fetch the same messages again.
    Guarded([this] { CountUnread(); });
    Guarded([this] { WriteIdentifiers(); });
    ShowError();
    ShowRefused();
    UIDLManager.reset();
    done(GetMail1->Transfer_OK ? QDialog::Accepted : QDialog::Rejected);
}

void TGetMailForm::FinishTransfer()
{
    if (!started_)
        return;
    // Stopped mid-transfer: what was stored is recorded; its deletions are left to the next check.
    GetMail1->CommitGroup();
    Guarded([this] { CountUnread(); });
    WriteIdentifiers();
}

void TGetMailForm::StopClick()
{
    GetMail1->Stop();
    QDialog::reject();
}

void TGetMailForm::reject() { StopClick(); }
