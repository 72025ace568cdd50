#include "client/TNewMessageForm.h"

#include "client/ClientContext.h"
#include "client/EditorLines.h"
#include "client/LiveSpellHighlighter.h"
#include "client/MenuItems.h"
#include "client/TAddressForm.h"
#include "client/TAttachmentForm.h"
#include "client/core/ComposeRecipients.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "platform/SpellChecker.h"
#include "platform/TextFile.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/views/FormPosition.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const kCloseQuery =
    "This message has been edited. Save changes to disk?\r\rTo add the message to the pendig mailbox please "
    "select\rCancel and the the Send Later button in th Mesage Editor\r\rPlease note that if you are editing a "
    "pending message\rand you select No then the pending message will be \rpermanently removed. If this is not "
    "your intention \rplease select cancel and then select the Send Now \ror Send Later button from the Message "
    "Editor.";
const char* const kRecipientHint = "| Click on Address Book button to add recipients";

// One checker for every compose window: the dictionary is loaded once.
const SpellChecker& Checker()
{
    static const SpellChecker checker("en_US", ProgramFolder() + "zvkspell.udt");
    return checker;
}
bool liveSpellOn = true;
} // namespace

TNewMessageForm::TNewMessageForm(ClientContext& context, QWidget* parent) : TChildForm(parent), context_(context)
{
    setObjectName("NewMessageForm");
    setWindowTitle(tr("New Message"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(548, 452);
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);

    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    top->addLayout(bar);
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFixedSize(58, 45);
        // Tool-bar buttons take no focus: typing goes to the fields.
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    AddBookBtn = button("AddBookBtn", tr("Address"));
    AttachBtn = button("AttachBtn", tr("Attach"));
    RecordBtn = button("ExplorerButton2", tr("Recorder"));
    SpellBtn = button("SpellBtn", tr("Spelling"));
    MailNowBtn = button("MailNowBtn", tr("Send now"));
    MailLaterBtn = button("MailLaterBtn", tr("Send later"));
    CloseBtn = button("CloseBtn", tr("Cancel"));
    bar->addStretch();
    connect(AddBookBtn, &QPushButton::clicked, this, [this] { Guarded([this] { AddBookBtnClick(); }); });
    connect(AttachBtn, &QPushButton::clicked, this, [this] { Guarded([this] { AttachBtnClick(); }); });
    connect(RecordBtn, &QPushButton::clicked, this, [this] { Guarded([this] { RecordBtnClick(); }); });
    connect(MailNowBtn, &QPushButton::clicked, this, [this] { Guarded([this] { MailNowBtnClick(); }); });
    connect(MailLaterBtn, &QPushButton::clicked, this, [this] { Guarded([this] { MailLaterBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &TNewMessageForm::CloseWindow);

    auto* form = new QFormLayout;
    top->addLayout(form);
    const auto edit = [&](const char* name, const QString& label, const char* hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        SetHint(e, hint);
        form->addRow(label, e);
        return e;
    };
    ToEdt = edit("ToEdt", tr("To:"), kRecipientHint);
    ccEdt = edit("ccEdt", tr("cc:"), kRecipientHint);
    BccEdt = edit("BccEdt", tr("Bcc:"), kRecipientHint);
    AttachmentsLB = new QComboBox(this);
    AttachmentsLB->setObjectName("AttachmentsLB");
    AttachmentsLB->setFocusPolicy(Qt::ClickFocus);
    SetHint(AttachmentsLB, "| Click on the Attachments button to attach files to the message");
    form->addRow(tr("Attachments:"), AttachmentsLB);
    SubjectEdt = edit("SubjectEdt", tr("Subject:"), "| Enter the message subject here");
    AddSig = new QCheckBox(tr(" Add signature to the end of this message"), this);
    AddSig->setObjectName("AddSig");
    AddSig->setFocusPolicy(Qt::ClickFocus);
    AddSig->setChecked(Settings.Options.UseSignature);
    connect(AddSig, &QCheckBox::toggled, this, [](bool on) { Settings.Options.UseSignature = on; });
    form->addRow(QString(), AddSig);
    FromList = new QComboBox(this);
    FromList->setObjectName("FromList");
    FromList->setEditable(true);
    FromList->setFocusPolicy(Qt::ClickFocus);
    for (const std::string& a : ComposeRecipients::FromAddresses(Settings))
        FromList->addItem(QString::fromStdString(a));
    form->addRow(tr("From:"), FromList);
    for (QLineEdit* e : {ToEdt, ccEdt, BccEdt})
        e->installEventFilter(this);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setFrameShape(QFrame::NoFrame);
    // The text keeps 10 pixels from the left and right edges.
    Memo1->setContentsMargins(10, 0, 10, 0);
    top->addWidget(Memo1, 1);

    Edit1 = new QMenu(tr("&Edit"), this);
    Edit1->setObjectName("Edit1");
    const auto onField = [this](void (QLineEdit::*f)(), void (QPlainTextEdit::*g)()) {
        if (QLineEdit* e = FocusedField())
            (e->*f)();
        else
            (Memo1->*g)();
    };
    AddMenuItems(Edit1, this,
                 {{"Undo1", "Undo", "Ctrl+Z", nullptr, [this] { Memo1->undo(); }},
                  {"Cut1", "Cu&t", "Ctrl+X", nullptr, [onField] { onField(&QLineEdit::cut, &QPlainTextEdit::cut); }},
                  {"Copy1", "&Copy", "Ctrl+C", nullptr,
                   [this] {
                       if (QLineEdit* e = FocusedField())
                           e->copy();
                       else
                           Memo1->copy();
                   }},
                  {"Paste1", "&Paste", "Ctrl+V", nullptr, [this] { Memo1->paste(); }},
                  {"Delete1", "&Delete", "Ctrl+Del", nullptr,
                   [this] {
                       if (QLineEdit* e = FocusedField())
                           e->del();
                       else
                           Memo1->textCursor().removeSelectedText();
                   }},
                  {"SelectAll1", "Select &All", nullptr, nullptr, [this] { Memo1->selectAll(); }},
                  {"Find1", "Find", nullptr, nullptr, {}},
                  {"Findnext1", "Find next", "F3", nullptr, {}}});
    connect(Edit1, &QMenu::aboutToShow, this, [this] {
        const bool text = !QApplication::clipboard()->text().isEmpty();
        const bool selection = Memo1->textCursor().hasSelection() || ToEdt->hasSelectedText() ||
                               ccEdt->hasSelectedText() || BccEdt->hasSelectedText();
        for (QAction* a : Edit1->actions()) {
            if (a->objectName() == "Paste1")
                a->setEnabled(text);
            else if (a->objectName() == "Cut1" || a->objectName() == "Copy1" || a->objectName() == "Delete1")
                a->setEnabled(selection);
        }
    });
    LiveSpell1 = new LiveSpellHighlighter(Memo1->document(), Checker());
    LiveSpell1->SetLiveSpell(liveSpellOn && Checker().Available());
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    QAction* live = AddMenuItem(PopupMenu2, this, {"LiveSpell", "Live Spell", nullptr, nullptr, {}});
    live->setCheckable(true);
    live->setChecked(LiveSpell1->LiveSpell());
    live->setEnabled(Checker().Available());
    connect(live, &QAction::toggled, this, [this](bool on) {
        liveSpellOn = on;
        LiveSpell1->SetLiveSpell(on);
    });
    connect(SpellBtn, &QPushButton::clicked, this, [this] {
        if (!Checker().Available())
            context_.SetStatusText(QString::fromStdString(Checker().Status()));
        PopupMenu2->popup(SpellBtn->mapToGlobal(QPoint(0, SpellBtn->height())));
    });
    setFocusProxy(ToEdt);
}

TNewMessageForm::~TNewMessageForm() = default;

QSize TNewMessageForm::minimumSizeHint() const { return {365, 300}; }

std::vector<std::string> TNewMessageForm::SaveLines() const { return EditorLines(Memo1); }

std::vector<TChildForm::MergedMenu> TNewMessageForm::MergedMenus() const { return {{1, Edit1}}; }

std::vector<std::string>& TNewMessageForm::ListOf(QLineEdit* field)
{
    return field == ccEdt ? CcRecipients : field == BccEdt ? BccRecipients : ToRecipients;
}

QLineEdit* TNewMessageForm::FocusedField() const
{
    QWidget* f = QApplication::focusWidget();
    for (QLineEdit* e : {ToEdt, ccEdt, BccEdt})
        if (f == e)
            return e;
    return nullptr;
}

void TNewMessageForm::ResolveField(QLineEdit* field)
{
    std::vector<std::string>& list = ListOf(field);
    static TAddressBook none;
    list = ComposeRecipients::Resolve(field->text().toStdString(), list,
                                      context_.AddressBook ? *context_.AddressBook : none);
}

bool TNewMessageForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            Guarded([this, field] { ResolveField(field); });
    return TChildForm::eventFilter(watched, e);
}

void TNewMessageForm::AddBookBtnClick()
{
    TAddressForm dialog(context_, this);
    dialog.SetEntries(1, ToRecipients);
    dialog.SetEntries(2, CcRecipients);
    dialog.SetEntries(3, BccRecipients);
    if (ModalRunner::ShowModal(&dialog) != mrOk)
        return;
    int tag = 1;
    for (QLineEdit* e : {ToEdt, ccEdt, BccEdt}) {
        ListOf(e) = dialog.Entries(tag++);
        e->setText(QString::fromStdString(ComposeRecipients::FieldText(ListOf(e))));
    }
}

void TNewMessageForm::AttachBtnClick()
{
    TAttachmentForm dialog(this, context_);
    dialog.SetAttachments(Attachments);
    if (ModalRunner::ShowModal(&dialog) != mrOk)
        return;
    Attachments = dialog.Attachments();
    AttachmentsLB->clear();
    for (TSendAttachment& a : Attachments) {
        if (a.Description.empty())
            a.Description = "None";
        AttachmentsLB->addItem(QString::fromStdString(a.Name + " (" + a.Description + ")"),
                               QString::fromStdString(a.FilePath));
    }
    if (!Attachments.empty())
        AttachmentsLB->setCurrentIndex(0);
}

void TNewMessageForm::RecordBtnClick()
{
    const std::string& recorder = Settings.Options.Recorder;
    if (recorder.empty()) {
        MessageService::ShowMessage(
            "You have not configured a sound recorder. Use the Setup|Options menu choice to configure one.");
        return;
    }
    std::string error;
    if (!Launcher::Start(recorder, {}, &error))
        MessageService::ShowError("Cannot start " + recorder + ": " + error);
}

void TNewMessageForm::MergeFromFileCommand()
{
    const std::string path = PickMessageTextFile(false, "All files|*.*");
    if (path.empty())
        return;
    WaitCursor wait;
    std::vector<std::string> lines = EditorLines(Memo1);
    for (std::string& l : ReadTextLines(path))
        lines.push_back(std::move(l));
    SetEditorLines(Memo1, lines);
    Memo1->document()->setModified(true);
}

void TNewMessageForm::CloseWindow()
{
    // Closing the form alone would leave its empty frame in the MDI area.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

bool TNewMessageForm::CanClose()
{
    if (!Memo1->document()->isModified())
        return true;
    raise();
    const int answer = MessageService::MessageDlg(kCloseQuery, MsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
    if (answer == mrNo) {
        Memo1->document()->setModified(false);
        return true;
    }
    if (answer != mrYes)
        return false;
    const std::string path = PickMessageTextFile(true, "Text|*.txt|All Files|*.*");
    if (path.empty())
        return false;
    // A file that cannot be written is said and keeps the window with its text.
    bool saved = false;
    Guarded([&] {
        WriteTextLines(path, SaveLines());
        saved = true;
    });
    if (!saved)
        return false;
    Memo1->document()->setModified(false);
    return true;
}

void TNewMessageForm::showEvent(QShowEvent* e)
{
    TChildForm::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    Guarded([this] { RestoreFormPosition(this, "NewMessageForm"); });
}

void TNewMessageForm::closeEvent(QCloseEvent* e)
{
    bool may = false;
    Guarded([&] { may = CanClose(); });
    if (!may) {
        e->ignore();
        return;
    }
    if (!positionSaved_) {
        positionSaved_ = true;
        Guarded([this] { SaveFormPosition(this, "NewMessageForm"); });
    }
    TChildForm::closeEvent(e);
}
