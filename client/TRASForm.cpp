#include "client/TRASForm.h"

#include "client/ClientContext.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "platform/TextCodec.h"
#include "store/TWinRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

const char* const TRASForm::DialWaitName = "DialWaitForm";

namespace {

QPushButton* Button(const char* name, const QString& caption)
{
    return NamedWidget<QPushButton>(name, caption);
}

} // namespace

TRASForm::TRASForm(QWidget* owner, DialUpService& service, std::function<void(const QString&)> panel2)
    : TSettingsDialog(owner, "RASForm", tr("RAS Setup"), 65), session_(service), panel2_(std::move(panel2))
{
    GroupBox1 = NamedWidget<QGroupBox>("GroupBox1", tr("Connection: "));
    UseRASChkBox = NamedWidget<QCheckBox>("UseRASChkBox", tr("Use the following dialup connection:"));
    PhoneBookEntries = NamedWidget<QComboBox>("PhoneBookEntries");
    Label1 = NamedWidget<QLabel>("Label1", tr("User:"));
    UserName = NamedWidget<QLineEdit>("UserName");
    Label2 = NamedWidget<QLabel>("Label2", tr("Password:"));
    Password = NamedWidget<QLineEdit>("Password");
    Password->setEchoMode(QLineEdit::Password);
    Button3 = Button("Button3", tr("New entry"));
    Button4 = Button("Button4", tr("Edit entry"));
    SaveChanges = Button("SaveChanges", tr("Save"));
    auto* group = new QGridLayout(GroupBox1);
    group->addWidget(UseRASChkBox, 0, 0, 1, 3);
    group->addWidget(PhoneBookEntries, 1, 0, 1, 2);
    group->addWidget(Label1, 2, 0);
    group->addWidget(UserName, 2, 1);
    group->addWidget(Label2, 3, 0);
    group->addWidget(Password, 3, 1);
    auto* entryButtons = new QVBoxLayout;
    entryButtons->addWidget(Button3);
    entryButtons->addWidget(Button4);
    entryButtons->addWidget(SaveChanges);
    group->addLayout(entryButtons, 1, 2, 3, 1);

    optDialMode = NamedWidget<QGroupBox>("optDialMode", tr("Dial mode"));
    modes_ = new QButtonGroup(this);
    auto* modeRow = new QHBoxLayout(optDialMode);
    int id = 0;
    for (const QString& item : {tr("Sync"), tr("Async")}) {
        auto* radio = new QRadioButton(item, optDialMode);
        modes_->addButton(radio, id++);
        modeRow->addWidget(radio);
    }
    DialBtn = Button("DialBtn", tr("Dial"));
    HangBtn = Button("HangBtn", tr("Hang-up"));
    Label3 = NamedWidget<QLabel>("Label3", tr("Status: "));
    DialStatus = NamedWidget<QLabel>("DialStatus", tr("Not connected"));
    DialStatus->setWordWrap(true);
    auto* dialRow = new QHBoxLayout;
    dialRow->addWidget(optDialMode);
    dialRow->addWidget(DialBtn);
    dialRow->addWidget(HangBtn);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(Label3);
    statusRow->addWidget(DialStatus, 1);

    auto* content = new QVBoxLayout;
    content->addWidget(GroupBox1);
    content->addLayout(dialRow);
    content->addLayout(statusRow);
    AddButtons(content, "Button5");
    CancelButton()->setObjectName("Button1");
    if (auto* help = findChild<QPushButton*>("HelpBtn"))
        help->setObjectName("BitBtn1");

    session_.DialStatus = [this](const std::string& text, bool error) {
        DialStatus->setStyleSheet(error ? "color: red" : QString());
        DialStatus->setText(BytesToScreen(text));
        DialStatus->repaint();
    };
    session_.StatusPanel = [this](const std::string& text) {
        if (panel2_)
            panel2_(BytesToScreen(text));
    };
    session_.Message = [](const std::string& text) { MessageService::ShowMessage(text); };
    session_.WaitForDial = [this] { WaitForDial(); };
    session_.DialEnded = [this] {
        if (wait_)
            wait_->accept();
    };

    connect(PhoneBookEntries, &QComboBox::activated, this, [this] { Guarded([this] { PhoneBookEntriesChange(); }); });
    connect(DialBtn, &QPushButton::clicked, this, [this] { Guarded([this] { DialBtnClick(); }); });
    connect(HangBtn, &QPushButton::clicked, this, [this] { Guarded([this] { HangBtnClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
    connect(SaveChanges, &QPushButton::clicked, this, [this] { Guarded([this] { SaveChangesClick(); }); });
    Guarded([this] { FormCreate(); });
}

TRASForm::~TRASForm()
{
    try {
        if (UseRASChkBox->isChecked() && !session_.ConnectionPreExisting)
            HangUp();
    } catch (...) {
        // The program is ending; a hang-up that fails must not stop it.
    }
}

int TRASForm::DialModeIndex() const
{
    return modes_->checkedId();
}

void TRASForm::SetDialModeIndex(int index)
{
    if (QAbstractButton* b = modes_->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = modes_->checkedButton()) {
        // No item for the index: none is chosen, as a radio group shows it.
        modes_->setExclusive(false);
        checked->setChecked(false);
        modes_->setExclusive(true);
    }
}

void TRASForm::FormCreate()
{
    RestorePosition();
    TWinRegistry reg(ClientContext::SettingsKey());
    SetDialModeIndex(reg.ReadInteger("RAS", "DialMode", 0));
    const int storedIndex = reg.ReadInteger("RAS", "PhoneBookEntry", 0);
    // Beside the index: a profile added or removed moves the index to another one.
    const std::string storedName = reg.ReadString("RAS", "PhoneBookEntryName", "");
    UseRASChkBox->setChecked(reg.ReadBool("RAS", "UseRAS", false));
    if (!UseRASChkBox->isChecked())
        return;
    session_.DialedByProgram = false;
    session_.ConnectionPreExisting = false;
    if (session_.FillPhoneBookEntries() != 0) {
        MessageService::ShowMessage("Failed to enumerate phone book entries");
        close();
        return;
    }
    session_.EntryIndex = StoredEntryIndex(session_.Entries, storedIndex, storedName);
    PhoneBookEntries->clear();
    for (const auto& name : session_.Entries)
        PhoneBookEntries->addItem(BytesToScreen(name));
    PhoneBookEntries->setCurrentIndex(session_.EntryIndex);
    ToSession();
    session_.LoadDialParams();
    FromSession();
}

void TRASForm::ToSession()
{
    session_.DialMode = DialModeIndex();
    session_.UseRAS = UseRASChkBox->isChecked();
    session_.EntryIndex = PhoneBookEntries->currentIndex();
    session_.UserName = ScreenToBytes(UserName->text());
    session_.Password = ScreenToBytes(Password->text());
}

void TRASForm::FromSession()
{
    UserName->setText(BytesToScreen(session_.UserName));
    Password->setText(BytesToScreen(session_.Password));
}

void TRASForm::PhoneBookEntriesChange()
{
    ToSession();
    session_.LoadDialParams();
    FromSession();
}

int TRASForm::Dial()
{
    WaitCursor wait;
    ToSession();
    return session_.Dial();
}

void TRASForm::HangUp()
{
    ToSession();
    session_.HangUp();
}

void TRASForm::WaitForDial()
{
    // Shown over whoever dials: this window when it is open, else its owner.
    QDialog wait(isVisible() ? static_cast<QWidget*>(this) : parentWidget());
    wait.setObjectName(DialWaitName);
    wait.setWindowTitle(windowTitle());
    auto* column = new QVBoxLayout(&wait);
    column->addWidget(NamedWidget<QLabel>("Status", tr("Dialing %1...").arg(PhoneBookEntries->currentText())));
    QPushButton* stop = Button("Stop", tr("Stop"));
    connect(stop, &QPushButton::clicked, &wait, &QDialog::reject);
    column->addWidget(stop, 0, Qt::AlignHCenter);
    wait_ = &wait;
    ModalRunner::ShowModal(&wait);
    wait_ = nullptr;
}

void TRASForm::DialBtnClick()
{
    Dial();
}

void TRASForm::HangBtnClick()
{
    session_.HangUpAll();
}

void TRASForm::Button3Click()
{
    std::string error;
    if (!session_.Service().CreateEntry(error))
        MessageService::ShowMessage("Failed to create RAS entry.");
}

void TRASForm::Button4Click()
{
    ToSession();
    std::string error;
    const std::string entry = session_.SelectedKey();
    if (entry.empty() || !session_.Service().EditEntry(entry, error))
        MessageService::ShowMessage("Failed to edit RAS entry.");
}

void TRASForm::SaveChangesClick()
{
    ToSession();
    const std::string entry = session_.SelectedEntry();
    if (entry.empty())
        return;
    if (MessageService::MessageDlg("Save parameters for this entry " + entry + "?", MsgDlgType::Confirmation,
                                   mbYes | mbNo, ScreenToBytes(windowTitle())) != mrYes)
        return;
    session_.SaveDialParams();
}

bool TRASForm::CheckAll()
{
    if (!session_.ConnectionPreExisting)
        HangUp();
    TWinRegistry reg(ClientContext::SettingsKey());
    reg.WriteInteger("RAS", "DialMode", DialModeIndex());
    reg.WriteInteger("RAS", "PhoneBookEntry", PhoneBookEntries->currentIndex());
    reg.WriteString("RAS", "PhoneBookEntryName", ScreenToBytes(PhoneBookEntries->currentText()));
    reg.WriteBool("RAS", "UseRAS", UseRASChkBox->isChecked());
    return true;
}

void DialBeforeTransfer(ClientContext& context)
{
    TRASForm* ras = context.RASSetupForm;
    if (!ras || !ras->UseRASChkBox->isChecked())
        return;
    ras->SetDialModeIndex(0);
    ras->Dial(); // a failed dial says "Error"; the transfer reports its own network errors
}

void DialBeforeTransfer(ClientContext& context, std::function<void()> then)
{
    DialBeforeTransfer(context);
    if (then)
        then();
}

void HangUpAfterTransfer(ClientContext& context)
{
    if (context.RASSetupForm)
        context.RASSetupForm->HangUp();
}
