/*
 * Builds the network setup dialog from three groups of line edits and checks the required ones
 * when the focus leaves them and again on OK. Seven fields get Tag properties 1 to 7 in tagged_
 * order. Description turns a tag into the phrase used in warnings, and a tag with no phrase is
 * never checked. FocusChanged, which listens to the application-wide focus signal, runs
 * UserEdtExit on the field just left. CheckAll runs it over every tagged field in order.
 * FillFromSettings and CopyToSettings move values between the fields and the global Settings.
 */
#include "client/TSetupForm.h"

#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* Description(int tag)
{
    // Tags follow tagged_ order: 1 name, 2 user ID, 3 SMTP server, 4 SMTP port, 5 POP3 server, 6
    // POP3 port, 7 password. Tags 1 and 7 fall to nullptr, so the name and password may stay
    // empty.
    switch (tag) {
    case 2:
        return "your user ID.";
    case 3:
        return "the name or address of your SMTP server.";
    case 4:
        return "the port used by your SMTP server.";
    case 5:
        return "the name or address of your POP3 server.";
    case 6:
        return "the port used by your POP3 server.";
    default:
        return nullptr;
    }
}

// Yellow while the message about the field is up.
void Warn(QLineEdit* field, const std::string& text)
{
    field->setStyleSheet("background: yellow");
    MessageService::MessageDlg(text, MsgDlgType::Warning, mbOK);
    // Focus goes back to the failing field so the user can correct it. The caller still has
    // checking_ set, so this move starts no new check.
    field->setFocus();
    field->setStyleSheet(QString());
}

} // namespace

TSetupForm::TSetupForm(QWidget* owner) : TSettingsDialog(owner, "SetupForm", tr("Zelvik Mail Network Setup"), 13)
{
    auto* content = new QVBoxLayout;
    // Each group box owns its form layout, and the returned form receives that group's rows.
    const auto group = [&](const char* title) {
        auto* box = new QGroupBox(tr(title));
        auto* form = new QFormLayout(box);
        content->addWidget(box);
        return form;
    };
    QFormLayout* user = group("User Information");
    NameEdt = AddEdit(user, "NameEdt", tr("Name:"));
    UserEdt = AddEdit(user, "UserEdt", tr("User ID:"));
    ReturnAddressEdt = AddEdit(user, "ReturnAddressEdt", tr("Return Address:"));
    OrganizationEdt = AddEdit(user, "OrganizationEdt", tr("Organization:"));
    QFormLayout* smtp = group("SMTP Mail Server");
    SMTPServerEdt = AddEdit(smtp, "SMTPServerEdt", tr("SMTP Server:"));
    SMTPPortEdt = AddEdit(smtp, "SMTPPortEdt", tr("SMTP Port:"));
    QFormLayout* pop = group("POP3 Server");
    POP3Server = AddEdit(pop, "POP3Server", tr("POP3 Server:"));
    POP3Port = AddEdit(pop, "POP3Port", tr("POP3 Port:"));
    POP3PasswordEdt = AddEdit(pop, "POP3PasswordEdt", tr("Password:"));
    POP3PasswordEdt->setEchoMode(QLineEdit::Password);
    AddButtons(content);

    // This order fixes the tags. ReturnAddressEdt and OrganizationEdt are left out, so they get no
    // Tag and are never checked.
    tagged_ = {NameEdt, UserEdt, SMTPServerEdt, SMTPPortEdt, POP3Server, POP3Port, POP3PasswordEdt};
    for (std::size_t i = 0; i < tagged_.size(); ++i)
        tagged_[i]->setProperty("Tag", int(i + 1));
    // The connection is kept so the destructor can end it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &TSetupForm::FocusChanged);
    NameEdt->setFocus();
    RestorePosition();
}

// The fields' own destruction moves the focus; by then this form is only a
// QWidget, so the watch must end before the base destructors run.
TSetupForm::~TSetupForm() { disconnect(focusWatch_); }

void TSetupForm::FocusChanged(QWidget* old, QWidget* now)
{
    auto* field = qobject_cast<QLineEdit*>(old);
    // checking_ blocks re-entry: a warning moves the focus to its message box and back, and those
    // moves must not start another check.
    if (checking_ || !field || std::find(tagged_.begin(), tagged_.end(), field) == tagged_.end())
        return;
    // Leaving for Cancel, for another window or for a message box is no reason
    // to complain: only a move to another control of this dialog is.
    if (!now || now == CancelButton() || now->window() != this)
        return;
    UserEdtExit(field);
}

bool TSetupForm::UserEdtExit(QLineEdit* field)
{
    // A field with no Tag property reads as 0, which Description rejects, so the field passes.
    const int tag = field->property("Tag").toInt();
    const char* description = Description(tag);
    if (!description)
        return true;
    checking_ = true;
    bool ok = true;
    // Text made only of spaces counts as empty.
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        Warn(field, std::string("You must specify ") + description + " If you do not know this " +
                        "information, you should contact your Internet " + "service provider.");
        ok = false;
    } else if (const std::string problem = tag == 4 || tag == 6 ? PortFieldProblem(text, description) : "";
               !problem.empty()) {
        Warn(field, problem);
        ok = false;
    }
    checking_ = false;
    return ok;
}

bool TSetupForm::CheckAll()
{
    // Stops at the first failing field, so only one warning appears on each press of OK.
    for (QLineEdit* field : tagged_)
        if (!UserEdtExit(field))
            return false;
    return true;
}

void TSetupForm::FillFromSettings()
{
    const auto set = [](QLineEdit* e, const std::string& v) { e->setText(BytesToScreen(v)); };
    set(NameEdt, Settings.User.Name);
    set(UserEdt, Settings.User.ID);
    set(ReturnAddressEdt, Settings.User.RetAddress);
    set(OrganizationEdt, Settings.User.Organization);
    set(SMTPServerEdt, Settings.SMTP.Server);
    // Ports are held as numbers in Settings and are shown through QString::number rather than the
    // byte conversion.
    SMTPPortEdt->setText(QString::number(Settings.SMTP.Port));
    set(POP3Server, Settings.POP3.Server);
    POP3Port->setText(QString::number(Settings.POP3.Port));
    set(POP3PasswordEdt, Settings.POP3.Password);
}

void TSetupForm::CopyToSettings() const
{
    const auto get = [](const QLineEdit* e) { return ScreenToBytes(e->text()); };
    Settings.User.Name = get(NameEdt);
    Settings.User.ID = get(UserEdt);
    Settings.User.RetAddress = get(ReturnAddressEdt);
    Settings.User.Organization = get(OrganizationEdt);
    Settings.SMTP.Server = get(SMTPServerEdt);
    // When the text is not an integer, ReadInteger leaves the stored port unchanged. No range
    // check happens here.
    ReadInteger(SMTPPortEdt->text(), Settings.SMTP.Port);
    Settings.POP3.Server = get(POP3Server);
    ReadInteger(POP3Port->text(), Settings.POP3.Port);
    Settings.POP3.Password = get(POP3PasswordEdt);
}
