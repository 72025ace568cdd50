/*
 * A settings dialog for mail options, grouped as getting mail, sending mail and general, with
 * check boxes, a minutes field, a time zone field and two program paths that each have a Browse
 * button. FillFromSettings copies the global Settings into the widgets. CheckAll tests the minutes
 * only while periodic checking is ticked. CopyToSettings writes the widgets back, mostly into
 * Settings.Options. The unset time zone is shown as an empty field and an empty field is stored
 * back as that value, so the two functions round-trip.
 */
#include "client/TOptionsForm.h"

#include "client/core/OutgoingLayout.h"

#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* Check(QVBoxLayout* box, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    box->addWidget(c);
    return c;
}

// The group box owns the returned layout, and callers add their rows to that layout rather than to
// content.
QVBoxLayout* Group(QVBoxLayout* content, const QString& title)
{
    auto* g = new QGroupBox(title);
    auto* v = new QVBoxLayout(g);
    content->addWidget(g);
    return v;
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* owner) : TSettingsDialog(owner, "OptionsForm", tr("Zelvik Mail Options"), 12)
{
    auto* content = new QVBoxLayout;
    QVBoxLayout* getting = Group(content, tr("Getting Mail"));
    AutoCheckStart = Check(getting, "AutoCheckStart", tr("Check for new mail on program startup"));
    // The periodic check, its minutes field and the label share one row, and the trailing stretch
    // keeps them to the left.
    auto* every = new QHBoxLayout;
    AutoCheckMail = new QCheckBox(tr("Check for new mail every"));
    AutoCheckMail->setObjectName("AutoCheckMail");
    MinutesEdt = new QLineEdit;
    MinutesEdt->setObjectName("MinutesEdt");
    MinutesEdt->setMaximumWidth(60);
    auto* minutes = new QLabel(tr("minutes."));
    minutes->setObjectName("Label1");
    every->addWidget(AutoCheckMail);
    every->addWidget(MinutesEdt);
    every->addWidget(minutes);
    every->addStretch();
    getting->addLayout(every);
    AutoAddAddress = Check(getting, "AutoAddAddress",
                           tr("Automatically add address from mail received to address book."));
    DeleteFromHost = Check(getting, "DeleteFromHost", tr("Delete retrieved messages from host."));
    CheckBox6 = Check(getting, "CheckBox6", tr("Override UIDL"));

    QVBoxLayout* sending = Group(content, tr("Sending Mail"));
    SaveSent = Check(sending, "SaveSent", tr("Save sent messages in Out mailbox."));
    AddTextToReply = Check(sending, "AddTextToReply", tr("Include original message in replies."));
    auto* tzForm = new QFormLayout;
    tzEdt = AddEdit(tzForm, "tzEdt", tr("Time zone:"));
    sending->addLayout(tzForm);

    QVBoxLayout* general = Group(content, tr("General"));
    FullHeaders = Check(general, "FullHeaders", tr("Show full headers in messages."));
    auto* programs = new QFormLayout;
    // The edit and button pointers are filled through references, so each call sets its own
    // members while the label goes into the form layout's first column.
    const auto programRow = [&](const char* editName, const char* buttonName, const QString& label, QLineEdit*& edit,
                                QPushButton*& button) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit;
        edit->setObjectName(editName);
        button = new QPushButton(tr("Browse"));
        button->setObjectName(buttonName);
        row->addWidget(edit);
        row->addWidget(button);
        programs->addRow(label, row);
    };
    programRow("BrowserEdt", "BrowseBtn", tr("Web browser:"), BrowserEdt, BrowseBtn);
    programRow("SoundEdit", "SoundBtn", tr("Sound recorder:"), SoundEdit, SoundBtn);
    general->addLayout(programs);
    // Each caption passed here becomes the title of the file dialog.
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { PickProgram(BrowserEdt, "Web Browser"); });
    connect(SoundBtn, &QPushButton::clicked, this, [this] { PickProgram(SoundEdit, "Sound recorder"); });

    AddButtons(content, "BitBtn1");
    RestorePosition();
}

// Only the first chosen file is used, and a cancelled dialog leaves the field unchanged.
void TOptionsForm::PickProgram(QLineEdit* target, const char* caption)
{
    FileRequest r;
    r.Type = FileRequest::Open;
    r.Caption = caption;
    // Programs here carry no extension, so every file is offered.
    r.Filter = "Programs|*";
    const auto picked = MessageService::FileDialog(r);
    if (!picked.empty())
        target->setText(BytesToScreen(picked.front()));
}

bool TOptionsForm::CheckAll()
{
    // With the check off the minutes stay as they are, for when it is turned on again.
    if (!AutoCheckMail->isChecked())
        return true;
    int minutes = 0;
    // The minutes must parse and be at least 1, so "0" or "-5" are refused while "15" passes.
    if (ReadInteger(MinutesEdt->text(), minutes) && minutes >= 1)
        return true;
    MessageService::MessageDlg("You must specify the number of minutes.", MsgDlgType::Warning, mbOK);
    MinutesEdt->setFocus();
    return false;
}

void TOptionsForm::FillFromSettings()
{
    const auto& o = Settings.Options;
    AutoCheckStart->setChecked(o.AutoCheckStart);
    AutoCheckMail->setChecked(o.AutoCheckMail);
    MinutesEdt->setText(QString::number(o.AutoCheckMinutes));
    AutoAddAddress->setChecked(o.AutoAddAddress);
    DeleteFromHost->setChecked(o.DeleteFromHost);
    // Override UIDL is kept in AdvOptions rather than Options, so it is read and written outside
    // the o alias.
    CheckBox6->setChecked(Settings.AdvOptions.OverrideUIDL);
    SaveSent->setChecked(o.SaveSent);
    AddTextToReply->setChecked(o.AddTextToReply);
    // The default stands for the local time's offset: an empty field.
    const std::string& zone = Settings.User.TimeZone;
    // The unset zone appears as an empty field, and CopyToSettings maps an empty field back to
    // kUnsetTimeZone.
    tzEdt->setText(zone == OutgoingLayout::kUnsetTimeZone ? QString() : BytesToScreen(zone));
    FullHeaders->setChecked(o.FullHeaders);
    BrowserEdt->setText(BytesToScreen(o.Browser));
    SoundEdit->setText(BytesToScreen(o.Recorder));
}

void TOptionsForm::CopyToSettings() const
{
    auto& o = Settings.Options;
    o.AutoCheckStart = AutoCheckStart->isChecked();
    o.AutoCheckMail = AutoCheckMail->isChecked();
    // Only a usable number replaces the stored one; with the check off the field is not tested.
    if (int minutes = 0; ReadInteger(MinutesEdt->text(), minutes) && minutes >= 1)
        o.AutoCheckMinutes = minutes;
    o.AutoAddAddress = AutoAddAddress->isChecked();
    o.DeleteFromHost = DeleteFromHost->isChecked();
    Settings.AdvOptions.OverrideUIDL = CheckBox6->isChecked();
    o.SaveSent = SaveSent->isChecked();
    o.AddTextToReply = AddTextToReply->isChecked();
    const std::string zone = ScreenToBytes(tzEdt->text());
    // A cleared field stores kUnsetTimeZone, and any other text is stored as typed.
    Settings.User.TimeZone = zone.empty() ? std::string(OutgoingLayout::kUnsetTimeZone) : zone;
    o.FullHeaders = FullHeaders->isChecked();
    o.Browser = ScreenToBytes(BrowserEdt->text());
    o.Recorder = ScreenToBytes(SoundEdit->text());
}
