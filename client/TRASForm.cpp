/*
 * Implements the dial-up settings window that lives alongside the main window and drives a
 * DialUpSession. The controls write into session_.Choice as they change. ToSession and FromSession
 * copy the entry index, user name and password between the fields and the session, and the session
 * reports back through the callbacks set in the constructor. Dialling has two waits. Dial shows
 * its own modal wait window, while a dial started elsewhere gets an application-modal one through
 * DialWaitStarted and DialEnded. OK stores the choice only once a line this program dialled has
 * been hung up.
 */
#include "client/TRASForm.h"

#include "client/ClientContext.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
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

QPushButton* Button(const char* name, const QString& caption) { return NamedWidget<QPushButton>(name, caption); }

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
    // Row 0 holds the check box across all three columns; the three entry buttons share column 2
    // beside rows 1 to 3.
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
    // Ids follow the item order, so checkedId is the dial mode: 0 for Sync, 1 for Async.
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
    // The buttons AddButtons makes are renamed to this form's names; the help button only when one
    // exists.
    AddButtons(content, "Button5");
    CancelButton()->setObjectName("Button1");
    if (auto* help = findChild<QPushButton*>("HelpBtn"))
        help->setObjectName("BitBtn1");

    // Error text is shown red; repaint draws the status at once rather than when the event loop
    // next runs.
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
    session_.DialWaitStarted = [this] {
        // Dial() shows its own wait window modally.
        if (!blockingDial_)
            OpenWaitWindow();
    };
    session_.DialEnded = [this] { CloseWaitWindow(); };
    // When the session changes its own choice, the radio group is set to follow it.
    session_.ChoiceChanged = [this] { SetDialModeIndex(session_.Choice.DialMode); };

    // The choice takes effect as it is edited; OK stores it.
    connect(UseRASChkBox, &QCheckBox::toggled, this, [this](bool on) { session_.Choice.UseRAS = on; });
    // toggled follows every change, setChecked in FormCreate included; clicked comes only from the
    // user, which is when an empty entry list gets filled.
    connect(UseRASChkBox, &QCheckBox::clicked, this,
            [this](bool on) { Guarded([this, on] { UseRASChkBoxClick(on); }); });
    connect(modes_, &QButtonGroup::idToggled, this, [this] { session_.Choice.DialMode = DialModeIndex(); });
    // currentIndexChanged keeps the index in step for changes made in code too; activated, the
    // user's pick only, also loads that entry's user name and password.
    connect(PhoneBookEntries, &QComboBox::currentIndexChanged, this, [this](int i) { session_.EntryIndex = i; });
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
    // A wait window still open is closed and its busy cursor dropped before the hang-up.
    CloseWaitWindow();
    try {
        // Only a line this program dialled is hung up; one that was already connected is left
        // alone.
        if (session_.Choice.UseRAS && !session_.ConnectionPreExisting)
            HangUp();
    } catch (...) {
        // The program is ending; a hang-up that fails must not stop it.
    }
}

int TRASForm::DialModeIndex() const { return modes_->checkedId(); }

void TRASForm::SetDialModeIndex(int index)
{
    // Example: index 1 checks Async; index 5 or -1 has no button, so the checked one is cleared
    // instead.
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
    // The stored choice is kept in a copy, because ToSession below overwrites session_.Choice from
    // the controls.
    session_.Choice = DialUpChoice::Read(ClientContext::SettingsKey());
    const DialUpChoice stored = session_.Choice;
    SetDialModeIndex(stored.DialMode);
    UseRASChkBox->setChecked(stored.UseRAS);
    ToSession(); // as the controls show it: a mode without an item is none
    if (!UseRASChkBox->isChecked())
        return;
    // ConnectionPreExisting, which CheckAll and the destructor consult, starts false here.
    session_.DialedByProgram = false;
    session_.ConnectionPreExisting = false;
    // A phone book that cannot be read closes the window after the message.
    if (!ShowEntries(stored))
        close();
}

bool TRASForm::ShowEntries(const DialUpChoice& stored)
{
    // Any nonzero result counts as a failure; the combo box then keeps what it held.
    if (session_.FillPhoneBookEntries() != 0) {
        MessageService::ShowMessage("Failed to enumerate phone book entries");
        return false;
    }
    // The item is chosen from the stored index and name before the box is cleared and refilled.
    const int chosen = StoredEntryIndex(session_.Entries, stored.EntryIndex, stored.EntryName);
    PhoneBookEntries->clear();
    for (const auto& name : session_.Entries)
        PhoneBookEntries->addItem(BytesToScreen(name));
    // Refilling moves the box's index; setting it back and calling ToSession brings
    // session_.EntryIndex to the chosen entry before its parameters are loaded.
    PhoneBookEntries->setCurrentIndex(chosen);
    ToSession();
    session_.LoadDialParams();
    FromSession();
    return true;
}

void TRASForm::UseRASChkBoxClick(bool on)
{
    // The window lives as long as the program: an entry list left empty
    // because the box was off at its creation is read once it is ticked.
    if (!on || PhoneBookEntries->count() > 0)
        return;
    ShowEntries(DialUpChoice::Read(ClientContext::SettingsKey()));
}

void TRASForm::ToSession()
{
    session_.Choice.DialMode = DialModeIndex();
    session_.Choice.UseRAS = UseRASChkBox->isChecked();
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
    // Shared with the dial, which may end after a Stop has ended the wait.
    struct Outcome {
        bool ended = false;
        int result = -1;
        QPointer<QDialog> wait;
    };
    // Shared, so the completion callback stays valid even when it runs after Dial has returned.
    auto outcome = std::make_shared<Outcome>();
    // blockingDial_ keeps DialWaitStarted from opening the second, modeless wait window while Dial
    // shows its own.
    blockingDial_ = true;
    session_.StartDial([outcome](int result) {
        outcome->ended = true;
        outcome->result = result;
        if (outcome->wait)
            outcome->wait->accept();
    });
    // The callback may run inside StartDial; ended is then already set and no window is shown.
    if (!outcome->ended) {
        std::unique_ptr<QDialog> window(MakeWaitWindow());
        // The callback closes the window through this guarded pointer, which becomes null once the
        // window is deleted.
        outcome->wait = window.get();
        wait_ = window.get();
        ModalRunner::ShowModal(window.get());
        wait_ = nullptr;
        session_.StopDial(); // a wait that returned before the dial ended was stopped
    }
    blockingDial_ = false;
    // A Stop before the dial's end leaves result at its initial -1.
    return outcome->result;
}

void TRASForm::DialForTransfer(std::function<void()> then) { session_.DialForTransfer(std::move(then)); }

void TRASForm::HangUp(std::function<void()> done)
{
    ToSession();
    session_.HangUp(std::move(done));
}

QDialog* TRASForm::MakeWaitWindow()
{
    // Shown over whoever dials: this window when it is open, else its owner.
    auto* wait = new QDialog(isVisible() ? static_cast<QWidget*>(this) : parentWidget());
    wait->setObjectName(DialWaitName);
    wait->setWindowTitle(windowTitle());
    auto* column = new QVBoxLayout(wait);
    column->addWidget(NamedWidget<QLabel>("Status", tr("Dialing %1...").arg(PhoneBookEntries->currentText())));
    QPushButton* stop = Button("Stop", tr("Stop"));
    // Stop only rejects the window; Dial and the rejected handler in OpenWaitWindow decide what
    // that means.
    connect(stop, &QPushButton::clicked, wait, &QDialog::reject);
    column->addWidget(stop, 0, Qt::AlignHCenter);
    return wait;
}

void TRASForm::OpenWaitWindow()
{
    // The program is ending: the wait answers as Stop would, unseen.
    if (ProgramEnd::Requested()) {
        session_.StopDial();
        return;
    }
    QDialog* wait = MakeWaitWindow();
    wait->setWindowModality(Qt::ApplicationModal);
    connect(wait, &QDialog::rejected, this, [this, wait] {
        if (wait_ != wait)
            return; // closed as the dial ended
        wait_ = nullptr;
        // Deleted later, since the window is still inside its own rejected signal.
        wait->deleteLater();
        busy_.reset();
        session_.StopDial();
    });
    wait_ = wait;
    // ownsWait_ marks this window as freed in CloseWaitWindow; Dial's window is freed by its
    // unique_ptr.
    ownsWait_ = true;
    busy_ = std::make_unique<WaitCursor>();
    wait->show();
}

void TRASForm::CloseWaitWindow()
{
    // wait_ is cleared before accept, so nothing reached while closing finds the window still
    // recorded.
    QDialog* wait = wait_;
    if (!wait)
        return;
    wait_ = nullptr;
    wait->accept();
    if (ownsWait_)
        wait->deleteLater();
    ownsWait_ = false;
    busy_.reset();
}

void TRASForm::DialBtnClick() { Dial(); }

void TRASForm::HangBtnClick() { session_.HangUpAll(); }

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
    // No selected entry gives the same message as an edit the service refused.
    if (entry.empty() || !session_.Service().EditEntry(entry, error))
        MessageService::ShowMessage("Failed to edit RAS entry.");
}

void TRASForm::SaveChangesClick()
{
    ToSession();
    // Without a selected entry there is nothing to save and no question is asked.
    const std::string entry = session_.SelectedEntry();
    if (entry.empty())
        return;
    if (MessageService::MessageDlg("Save parameters for this entry " + entry + "?", MsgDlgType::Confirmation,
                                   mbYes | mbNo, ScreenToBytes(windowTitle())) != mrYes)
        return;
    session_.SaveDialParams();
}

void TRASForm::StoreChoice()
{
    session_.ChoiceToStore().Write(ClientContext::SettingsKey());
    // Dial-up turned off: its last status ("Disconnected") no longer tells anything.
    if (!session_.Choice.UseRAS && panel2_)
        panel2_(QString());
}

bool TRASForm::CheckAll()
{
    // A line that was already there is not hung up, so the choice is stored and the window closes
    // at once.
    if (session_.ConnectionPreExisting) {
        StoreChoice();
        return true;
    }
    // The window stays until the line has settled; it then stores the choice and closes.
    struct Pending {
        bool inside = true;
        bool settled = false;
    };
    auto pending = std::make_shared<Pending>();
    // The hang-up may finish after the window is gone; the QPointer makes the late callback do
    // nothing then.
    QPointer<TRASForm> self(this);
    HangUp([pending, self] {
        // inside tells a callback run during HangUp, whose result CheckAll returns itself, from a
        // later one that must store and accept on its own.
        if (pending->inside) {
            pending->settled = true;
        } else if (self) {
            self->StoreChoice();
            self->accept();
        }
    });
    pending->inside = false;
    // False keeps the window open; the later callback then stores the choice and accepts.
    if (!pending->settled)
        return false;
    StoreChoice();
    return true;
}

bool DialUpInUse(const ClientContext& context)
{
    // False when no settings window exists.
    return context.RASSetupForm && context.RASSetupForm->Session().Choice.UseRAS;
}

void DialBeforeTransfer(ClientContext& context, std::function<void()> then)
{
    // Without the window no dial is made and then runs at once.
    if (TRASForm* ras = context.RASSetupForm)
        ras->DialForTransfer(std::move(then));
    else if (then)
        then();
}

void HangUpAfterTransfer(ClientContext& context, std::function<void()> done)
{
    // Without the window nothing is hung up and done runs at once.
    if (context.RASSetupForm)
        context.RASSetupForm->HangUp(std::move(done));
    else if (done)
        done();
}

void HangUpAfterTransfer(ClientContext& context) { HangUpAfterTransfer(context, {}); }
