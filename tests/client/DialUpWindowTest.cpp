// "RAS Setup" and the dial around a mail check, against NetworkManager's
// stand-in on a private bus (and a service in memory where a thread matters).
#include "LocalPeers.h"
#include "client/ClientContext.h"
#include "client/SoundPlayer.h"
#include "client/TGetMailForm.h"
#include "client/TMailMainForm.h"
#include "client/TNewMessageForm.h"
#include "client/WindowFactories.h"
#include "client/TRASForm.h"
#include "client/core/WorkInProgress.h"
#include "platform/NetworkManagerDialUp.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"
#include "support/ClientTestEnvironment.h"
#include "support/FakeDialUpService.h"
#include "support/NetworkManagerStandIn.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

// JSON given to NetworkManagerStandIn::Start. Only the vpn and gsm profiles ever appear as entries
// in these tests, so Office VPN is entry 0 and Mobile is entry 1. Office VPN's "outcome": "fail"
// makes its dial end in an error. Wired is already active, and the profile with "uuid" can be read
// back by that uuid.
const char* const kProfiles = R"({"step_ms": 20, "profiles": [
  {"id": "Wired", "type": "802-3-ethernet", "active": true},
  {"id": "Office VPN", "type": "vpn", "username": "vic", "password": "vpw", "outcome": "fail"},
  {"id": "Mobile", "type": "gsm", "uuid": "u-mobile", "username": "ann", "password": "old pw"},
  {"id": "Home WiFi", "type": "802-11-wireless"}]})";

// Fixture for the dial-up tests. Each test gets a fresh NetworkManagerStandIn in its own
// directory, which is not started until a test calls Start with its own profile JSON. Sounds do
// nothing, and every modal dialog goes through Modal instead of a real event loop. Tests that
// raise a confirmation set answers first, as the save tests do with mrYes and mrNo.
class DialUpWindowTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        ::SettingsKey.clear(); // a main window of an earlier test built it for its folder
        // With no settle delay, each hang-up in these tests returns at once; TearDown sets the
        // value back to 1000.
        DialUpSession::HangUpSettleMs = 0;
        // Not started here, so until a test calls Start the service is absent; the first test
        // relies on this to see RASAvailable false.
        standIn = std::make_unique<NetworkManagerStandIn>(Dir());
        AnswerMessagesInTurn();
        SoundPlayer::SetHook([](const std::string&) {});
        // Every modal dialog is handed to Modal, and its return value becomes the dialog's result.
        ModalRunner::SetHook([this](QDialog* d) { return Modal(d); });
    }
    void TearDown() override
    {
        window.reset();
        form.reset();
        service.reset();
        standIn.reset();
        DialUpSession::HangUpSettleMs = 1000;
        ClientTestEnvironment::TearDown();
    }

    // Stands in for running a dialog modally and records its object name. Flash returns 1 at once.
    // The dial wait and the mail transfer dialogs take a journal snapshot, then pump events until
    // the dialog hides itself or stopWait is set. Every other dialog is rejected without being
    // shown.
    int Modal(QDialog* d)
    {
        const std::string name = d->objectName().toStdString();
        dialogs.push_back(name);
        if (name == "Flash")
            return 1;
        if (name == TRASForm::DialWaitName || name == "GetMailForm" || name == "SendMailForm") {
            // Taken when the dialog opens, so a test can see what had been dialled before the
            // transfer ran and that nothing had been hung up yet.
            journalAtDialog = standIn->Journal();
            EXPECT_TRUE(RunEventsUntil([&] { return !d->isVisible() || stopWait; }, 20000));
            // A dialog still visible here means the wait ended through stopWait, and Rejected then
            // plays the user's Stop. The DSL test expects -1 and one DeactivateConnection from
            // this.
            return d->isVisible() ? QDialog::Rejected : d->result();
        }
        // RASForm itself lands here, so opening RAS Setup from the menu only records its name.
        return QDialog::Rejected;
    }

    // Writes the RAS section a saved window would leave behind. The name is written only when one
    // is given, so Seed(true) stores no entry name at all.
    void Seed(bool useRAS, int index = 0, const std::string& name = "")
    {
        TWinRegistry reg(BuildSettingsKey());
        reg.WriteBool("RAS", "UseRAS", useRAS);
        reg.WriteInteger("RAS", "PhoneBookEntry", index);
        if (!name.empty())
            reg.WriteString("RAS", "PhoneBookEntryName", name);
    }

    // A dial-up window on the stand-in, as the start-up makes it.
    void MakeForm(const char* profiles = kProfiles)
    {
        ASSERT_TRUE(standIn->Start(profiles));
        service = NetworkManagerDialUp::OnSystemBus();
        ASSERT_TRUE(service->Available());
        // The callback collects each status-panel text in order, for example Dialing...,
        // Dialing..., Connected for a blocking dial of Mobile.
        form = std::make_unique<TRASForm>(nullptr, *service,
                                          [this](const QString& t) { panel.push_back(t.toStdString()); });
    }

    Strings Entries() const
    {
        Strings names;
        for (int i = 0; i < form->PhoneBookEntries->count(); ++i)
            names.push_back(form->PhoneBookEntries->itemText(i).toStdString());
        return names;
    }
    int Count(const std::string& line) const
    {
        const Strings j = standIn->Journal();
        return int(std::count(j.begin(), j.end(), line));
    }

    std::unique_ptr<NetworkManagerStandIn> standIn;
    std::unique_ptr<NetworkManagerDialUp> service;
    std::unique_ptr<TRASForm> form;
    // dialogs holds the object name of each modal dialog in order. panel holds the status texts
    // from MakeForm's form. journalAtDialog holds the journal as it was at the latest wait or
    // transfer dialog.
    Strings dialogs, panel, journalAtDialog;
    // A test sets this to end the next wait as if Stop had been pressed.
    bool stopWait = false;
};

} // namespace

TEST_F(DialUpWindowTest, RasSetupOpensTheWindowOnlyWhenTheServiceIsThere)
{
    SeedUser();
    ShowMainWindow();
    EXPECT_FALSE(window->RASAvailable);
    window->MenuItem("RAS2")->trigger();
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(MessageService::Messages()[0].Text, "The RAS API is not installed on this PC");

    ASSERT_TRUE(standIn->Start(kProfiles));
    ShowMainWindow();
    ASSERT_TRUE(window->RASAvailable);
    ASSERT_NE(window->Context().RASSetupForm, nullptr);
    window->MenuItem("RAS2")->trigger();
    EXPECT_EQ(dialogs.back(), "RASForm");
    EXPECT_EQ(window->RASSetupForm->windowTitle(), "RAS Setup");
    EXPECT_EQ(MessageService::Messages().size(), 1u);
}

TEST_F(DialUpWindowTest, EntriesAreTheDialUpProfilesAndTheStoredNameChoosesAmongThem)
{
    MakeForm();
    EXPECT_EQ(Entries(), Strings{}); // UseRAS off: the list stays empty
    EXPECT_EQ(form->DialStatus->text(), "Not connected");

    // Stored as the second entry when a profile now listed before it did not exist.
    Seed(true, 0, "Mobile");
    // With a nullptr status callback, panel is not fed by this form.
    form = std::make_unique<TRASForm>(nullptr, *service, nullptr);
    // Mobile sits at index 1 although index 0 is stored, so the stored name, not the index, chose
    // it.
    EXPECT_EQ(Entries(), (Strings{"Office VPN", "Mobile"}));
    EXPECT_EQ(form->PhoneBookEntries->currentText(), "Mobile");
    EXPECT_EQ(form->UserName->text(), "ann");
    EXPECT_EQ(form->Password->text(), "old pw");
    EXPECT_EQ(form->Password->echoMode(), QLineEdit::Password);

    // Off at the window's creation, ticked later: the list is read then.
    Seed(false, 0, "Mobile");
    form = std::make_unique<TRASForm>(nullptr, *service, nullptr);
    ASSERT_EQ(Entries(), Strings{});
    // click, unlike setChecked, goes through the handler that reads the profiles when the box is
    // ticked.
    form->UseRASChkBox->click();
    ASSERT_TRUE(form->UseRASChkBox->isChecked());
    EXPECT_EQ(Entries(), (Strings{"Office VPN", "Mobile"}));
    EXPECT_EQ(form->PhoneBookEntries->currentText(), "Mobile");
    EXPECT_EQ(form->UserName->text(), "ann");
    // Off and on again: the list is not read twice.
    form->UseRASChkBox->click();
    form->UseRASChkBox->click();
    // Two entries after a second tick, not four.
    EXPECT_EQ(Entries(), (Strings{"Office VPN", "Mobile"}));

    // A stored name that no profile has selects nothing (index -1), even though index 1 exists,
    // and fills in no credentials.
    Seed(true, 1, "Gone");
    form = std::make_unique<TRASForm>(nullptr, *service, nullptr);
    EXPECT_EQ(form->PhoneBookEntries->currentIndex(), -1);
    EXPECT_TRUE(form->UserName->text().isEmpty());
}

TEST_F(DialUpWindowTest, TwoProfilesOfOneNameAreToldApartWhenShownDialledAndSaved)
{
    // The stored index chooses between them; the first one's dial would fail.
    Seed(true, 1, "Mobile");
    // Two profiles with the same id, told apart only by uuid. The first fails to dial, so a Dial
    // that returned 0 must have used the second.
    MakeForm(R"({"step_ms": 20, "profiles": [
      {"id": "Mobile", "type": "gsm", "uuid": "u-first", "username": "ann", "password": "pa", "outcome": "fail"},
      {"id": "Mobile", "type": "gsm", "uuid": "u-second", "username": "bea", "password": "pb"}]})");
    EXPECT_EQ(Entries(), (Strings{"Mobile", "Mobile"}));
    EXPECT_EQ(form->PhoneBookEntries->currentIndex(), 1);
    EXPECT_EQ(form->UserName->text(), "bea");

    EXPECT_EQ(form->Dial(), 0);
    EXPECT_EQ(form->DialStatus->text(), "Connected");
    form->HangUp();

    form->UserName->setText("cat");
    // Saving asks for confirmation first; mrYes lets it go on.
    answers = {mrYes};
    form->SaveChanges->click();
    DialUpCredentials first, second;
    std::string error;
    // Reading both back by uuid shows the save reached u-second only; a save keyed by name could
    // not show that difference.
    ASSERT_TRUE(service->GetEntryDialParams("u-first", first, error)) << error;
    ASSERT_TRUE(service->GetEntryDialParams("u-second", second, error)) << error;
    EXPECT_EQ(first.UserName, "ann");
    EXPECT_EQ(second.UserName, "cat");

    form->PhoneBookEntries->setCurrentIndex(0);
    // The change handler is called directly after setting the index, and it reloads the first
    // profile's credentials.
    form->PhoneBookEntriesChange();
    EXPECT_EQ(form->UserName->text(), "ann");
    EXPECT_EQ(form->Password->text(), "pa");
}

TEST_F(DialUpWindowTest, ProfilesThatAnswerWronglyOrNeverAreLeftOutWithoutHoldingTheStart)
{
    // Well above the one short wait the start now makes (about a second,
    // more on a loaded machine) and well below the ten seconds each silent
    // profile used to cost, thirty for these three.
    constexpr qint64 kMomentMs = 15000;
    // Each case names a way the settings query misbehaves, and the name labels any failure. Three
    // such profiles are placed ahead of a good Mobile.
    const struct {
        const char* name;
        const char* settings;
    } cases[] = {
        {"reply-of-another-signature", "a{ss}"},
        {"reply-never-comes", "hang"},
    };
    for (const auto& c : cases) {
        Seed(true, 0, "Mobile");
        // For "hang" this gives "type": "gsm", "settings": "hang"}, which closes each Odd profile
        // object.
        const std::string odd = std::string(R"("type": "gsm", "settings": ")") + c.settings + "\"}";
        ASSERT_TRUE(standIn->Start(R"({"step_ms": 20, "profiles": [{"id": "Odd 1", )" + odd + R"(, {"id": "Odd 2", )" +
                                   odd + R"(, {"id": "Odd 3", )" + odd +
                                   R"(, {"id": "Mobile", "type": "gsm", "username": "ann", "password": "pw"}]})"))
            << c.name;
        service = NetworkManagerDialUp::OnSystemBus();
        QElapsedTimer clock;
        clock.start();
        // The profiles are read while the form is being built, so timing the constructor measures
        // that start.
        form = std::make_unique<TRASForm>(nullptr, *service, nullptr);
        EXPECT_LT(clock.elapsed(), kMomentMs) << c.name;
        EXPECT_EQ(Entries(), Strings{"Mobile"}) << c.name;
        EXPECT_EQ(form->UserName->text(), "ann") << c.name;
        // The third odd profile was still queried, so the earlier two did not end the scan; the
        // odd profiles were dropped only after their replies were judged.
        EXPECT_GT(Count("GetSettings Odd 3"), 0) << c.name; // it was asked, and left out
        // The form goes before the service it refers to, before the next case replaces both.
        form.reset();
        service.reset();
    }
}

TEST_F(DialUpWindowTest, SaveStoresUserAndPasswordInTheServiceAndNothingInTheSettingsFile)
{
    Seed(true, 1, "Mobile");
    MakeForm();
    form->UserName->setText("bob");
    form->Password->setText("n3w-s3cret");
    // Answering No sends nothing to the service.
    answers = {mrNo};
    form->SaveChanges->click();
    EXPECT_EQ(Count("Update Mobile"), 0);
    answers = {mrYes};
    form->SaveChanges->click();
    const MessageRequest& q = MessageService::Messages().back();
    EXPECT_EQ(q.Text, "Save parameters for this entry Mobile?");
    EXPECT_EQ(q.Caption, "RAS Setup");
    EXPECT_EQ(q.Type, MsgDlgType::Confirmation);
    EXPECT_EQ(q.Buttons, unsigned(mbYes | mbNo));
    // Exactly one Update after both clicks, which was the one answered Yes.
    EXPECT_EQ(Count("Update Mobile"), 1);
    DialUpCredentials stored;
    std::string error;
    ASSERT_TRUE(service->GetEntryDialParams("u-mobile", stored, error)) << error;
    EXPECT_EQ(stored.UserName, "bob");
    EXPECT_EQ(stored.Password, "n3w-s3cret");

    form->findChild<QPushButton*>("Button5")->click(); // OK writes the choices
    // Reads the settings file. The choices are there, UseRAS as dword 1 and the entry name, but
    // neither the new user name nor the password is.
    const std::string settings = ReadFile(RegistryPath());
    EXPECT_NE(settings.find("\"UseRAS\"=dword:00000001"), std::string::npos);
    EXPECT_NE(settings.find("\"PhoneBookEntryName\"=\"Mobile\""), std::string::npos);
    EXPECT_EQ(settings.find("n3w-s3cret"), std::string::npos);
    EXPECT_EQ(settings.find("bob"), std::string::npos);
}

// The default dial mode blocks: the wait dialog runs through Modal until the dial ends. The panel
// then reads Dialing... twice and Connected, and OK deactivates Mobile because this form dialled
// it.
TEST_F(DialUpWindowTest, DialButtonDialsAndWaitsThenOkHangsUpWhatItDialled)
{
    Seed(true, 1, "Mobile");
    MakeForm();
    form->DialBtn->click();
    EXPECT_EQ(dialogs.back(), TRASForm::DialWaitName);
    EXPECT_EQ(form->DialStatus->text(), "Connected");
    EXPECT_EQ(panel, (Strings{"Dialing...", "Dialing...", "Connected"}));
    EXPECT_EQ(Count("ActivateConnection Mobile"), 1);
    form->findChild<QPushButton*>("Button5")->click();
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 1);
    EXPECT_EQ(form->DialStatus->text(), "Disconnected");
    EXPECT_TRUE(MessageService::Messages().empty());
}

TEST_F(DialUpWindowTest, ABlockingDialThatFailsSaysErrorWithoutABoxAndStopEndsAWaitingOne)
{
    Seed(true, 0, "Office VPN");
    MakeForm(R"({"step_ms": 20, "profiles": [
      {"id": "Office VPN", "type": "vpn", "username": "vic", "outcome": "fail"},
      {"id": "DSL", "type": "pppoe", "outcome": "hang"}]})");
    // A failed blocking dial returns -1 and shows Error on the label and the panel, with no
    // message box.
    EXPECT_EQ(form->Dial(), -1);
    EXPECT_EQ(form->DialStatus->text(), "Error");
    EXPECT_EQ(panel.back(), "Error");
    EXPECT_TRUE(MessageService::Messages().empty());

    form->PhoneBookEntries->setCurrentIndex(1);
    stopWait = true; // the user presses Stop
    // DSL's dial never ends, so the Rejected result from Modal stops it. The pending activation is
    // deactivated, and DialedByProgram stays false, so nothing is left for a later hang-up.
    EXPECT_EQ(form->Dial(), -1);
    EXPECT_EQ(form->DialStatus->text(), "Error");
    EXPECT_EQ(Count("DeactivateConnection DSL"), 1);
    EXPECT_FALSE(form->Session().DialedByProgram);
}

// Mode index 1 dials asynchronously: Dial returns 0 at once and the states arrive as events, so no
// wait dialog is opened. Office VPN at index 0 then fails and shows its reason in red.
TEST_F(DialUpWindowTest, AsynchronousDialShowsTheStateTextsAndAFailureInRed)
{
    Seed(true, 1, "Mobile");
    MakeForm();
    form->SetDialModeIndex(1);
    EXPECT_EQ(form->Dial(), 0);
    EXPECT_TRUE(RunEventsUntil([&] { return form->DialStatus->text() == "Connected"; }, 10000));
    EXPECT_TRUE(std::find(panel.begin(), panel.end(), "Authenticated") != panel.end());
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), TRASForm::DialWaitName), 0);
    form->HangUp();

    form->PhoneBookEntries->setCurrentIndex(0);
    EXPECT_EQ(form->Dial(), 0);
    EXPECT_TRUE(RunEventsUntil([&] { return form->DialStatus->text() == "The login failed."; }, 10000));
    EXPECT_NE(form->DialStatus->styleSheet().indexOf("red"), -1);
}

TEST_F(DialUpWindowTest, HangUpButtonEndsEveryDialUpConnectionButNoOtherLink)
{
    Seed(true, 1, "Mobile");
    MakeForm(R"({"profiles": [
      {"id": "Wired", "type": "802-3-ethernet", "active": true},
      {"id": "Mobile", "type": "gsm", "active": true}]})");
    form->HangBtn->click();
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 1);
    EXPECT_EQ(Count("DeactivateConnection Wired"), 0);
    EXPECT_EQ(form->DialStatus->text(), "Disconnected");
}

TEST_F(DialUpWindowTest, NewAndEditEntrySayWhenTheEditorIsMissing)
{
    Seed(true, 1, "Mobile");
    MakeForm();
    // This editor path does not exist, so the create button and the edit button each produce one
    // message, in that order.
    service->EditorProgram = Dir() + "no-editor";
    form->Button3->click();
    form->Button4->click();
    ASSERT_EQ(MessageService::Messages().size(), 2u);
    EXPECT_EQ(MessageService::Messages()[0].Text, "Failed to create RAS entry.");
    EXPECT_EQ(MessageService::Messages()[1].Text, "Failed to edit RAS entry.");
}

// The in-memory service reports its scripted states from a thread of its own. Reaching Connected
// while events are pumped shows that the states reach the label on the window's thread.
TEST_F(DialUpWindowTest, TheStatesOfADialFromAnotherThreadAreShownByTheWindowsThread)
{
    FakeDialUpService fake;
    fake.Names = {"Mobile"};
    // An empty credential record for Mobile, so the entry has stored parameters to load.
    fake.Stored["Mobile"] = {};
    fake.ReportFromThread = true;
    fake.Script = {{RasState::ConnectingDevice, {}}, {RasState::Connected, {}}};
    Seed(true, 0, "Mobile");
    TRASForm own(nullptr, fake, nullptr);
    own.SetDialModeIndex(1);
    EXPECT_EQ(own.Dial(), 0);
    EXPECT_TRUE(RunEventsUntil([&] { return own.DialStatus->text() == "Connected"; }, 5000));
    own.HangUp();
}

TEST_F(DialUpWindowTest, TheMailCheckDialsFirstAndHangsUpAfterButLeavesAConnectionItFound)
{
    // A local POP3 server for user ann holding one message, so a completed check sets
    // NewMailArrived.
    DovecotServer pop(Dir() + "dovecot/", "ann", "secret");
    ASSERT_EQ(pop.Problem(), "");
    pop.AddMessage("1", "From: a@b.example\r\nSubject: hi\r\n\r\nbody\r\n");
    SeedUser();
    Seed(true, 0, "Mobile");
    ASSERT_TRUE(standIn->Start(kProfiles));
    ShowMainWindow();
    ASSERT_TRUE(window->RASAvailable);
    Settings.POP3.Server = "127.0.0.1";
    Settings.POP3.Port = pop.Port();
    Settings.POP3.Password = "secret";
    Settings.User.ID = "ann";
    // The dial ends in a later event: the check goes on from there.
    const auto check = [&] {
        // CheckMail2Click returns before the check ends, so events are pumped until its completion
        // callback runs, for up to 20 s.
        bool done = false;
        window->CheckMail2Click([&] { done = true; });
        EXPECT_TRUE(RunEventsUntil([&] { return done; }, 20000)) << "the check did not end";
    };
    check();
    // Dialled before the transfer, hung up after it.
    EXPECT_NE(std::find(journalAtDialog.begin(), journalAtDialog.end(), "ActivateConnection Mobile"),
              journalAtDialog.end());
    // At the transfer dialog, Mobile was already active and had not yet been deactivated.
    EXPECT_EQ(std::find(journalAtDialog.begin(), journalAtDialog.end(), "DeactivateConnection Mobile"),
              journalAtDialog.end());
    // One deactivation in total, so the hang-up came after the transfer.
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 1);
    EXPECT_TRUE(window->NewMailArrived); // the check ran between the two
    EXPECT_EQ(window->RASSetupForm->DialStatus->text(), "Disconnected");

    // A dial-up connection that is up already: nothing dialled, nothing hung up.
    ASSERT_TRUE(standIn->Start(R"({"profiles": [{"id": "Mobile", "type": "gsm", "active": true}]})"));
    ShowMainWindow();
    check();
    EXPECT_EQ(Count("ActivateConnection Mobile"), 0);
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 0);
    // The session marks the connection as found, which is why the check neither dialled nor hung
    // up.
    EXPECT_TRUE(window->RASSetupForm->Session().ConnectionPreExisting);
}

TEST_F(DialUpWindowTest, SendNowAndTheQueueDialFirstAndHangUpAfter)
{
    SmtpSink sink(Dir() + "sink");
    ASSERT_TRUE(sink.Started());
    SeedUser();
    Seed(true, 0, "Mobile");
    ASSERT_TRUE(standIn->Start(kProfiles));
    RegisterClientWindows();
    ShowMainWindow();
    ASSERT_TRUE(window->RASAvailable);
    Settings.SMTP.Server = "127.0.0.1";
    Settings.SMTP.Port = sink.Port();
    Settings.User.RetAddress = "ann@example.org";
    // Opens a compose window addressed to bob with the given subject, and returns it so the caller
    // can press a send button.
    const auto compose = [&](const char* subject) {
        TNewMessageForm* f = OpenCompose();
        EXPECT_TRUE(f);
        f->ToEdt->setText("bob@example.org");
        f->SubjectEdt->setText(subject);
        f->Memo1->setPlainText("text");
        return f;
    };
    // True when the journal at SendMailForm holds exactly one activation of Mobile and no
    // deactivation of it.
    const auto dialledAtDialog = [&] {
        const auto has = [&](const char* line) {
            return std::count(journalAtDialog.begin(), journalAtDialog.end(), std::string(line));
        };
        return has("ActivateConnection Mobile") == 1 && has("DeactivateConnection Mobile") == 0;
    };

    // The dial ends in a later event: the send, and the run, go on from there.
    compose("now")->MailNowBtn->click();
    // Waits until no work is reported in progress; Send now continues in later events after its
    // dial.
    ASSERT_TRUE(RunEventsUntil([] { return !WorkInProgress::Any(); }, 20000)) << "Send now did not end";
    EXPECT_EQ(dialogs.back(), "SendMailForm");
    EXPECT_TRUE(dialledAtDialog());
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 1);
    EXPECT_TRUE(Exists(Dir() + "sink/1.eml"));

    // Send later only queues the message and does not dial, so the count stays at 1.
    compose("later")->MailLaterBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(Count("ActivateConnection Mobile"), 1) << "Send later does not dial";
    window->SendQueuedBtnClick();
    ASSERT_TRUE(RunEventsUntil([] { return !WorkInProgress::Any(); }, 20000)) << "the queue did not end";
    EXPECT_EQ(dialogs.back(), "SendMailForm");
    EXPECT_EQ(Count("ActivateConnection Mobile"), 2);
    // At the queue's SendMailForm, only the first send's hang-up was in the journal; the second
    // hang-up follows the transfer.
    EXPECT_EQ(std::count(journalAtDialog.begin(), journalAtDialog.end(), "DeactivateConnection Mobile"), 1);
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 2);
    EXPECT_TRUE(Exists(Dir() + "sink/2.eml"));
    EXPECT_EQ(window->StatusText(), "Disconnected");
}

// Seed(true) stores no name, and the only profile is ethernet, so no entry can be chosen. Dial
// returns -1 with its reason on the label and the status bar, without a box or any
// ActivateConnection.
TEST_F(DialUpWindowTest, WithNoEntryTheStatusSaysSoAndTurningDialUpOffTakesItsStatusAway)
{
    SeedUser();
    Seed(true);
    // No profile of a dial-up kind: no entry is stored or can be chosen.
    ASSERT_TRUE(standIn->Start(R"({"profiles": [{"id": "Wired", "type": "802-3-ethernet", "active": false}]})"));
    ShowMainWindow();
    ASSERT_TRUE(window->RASAvailable);
    TRASForm* ras = window->RASSetupForm;
    ASSERT_EQ(ras->PhoneBookEntries->count(), 0);
    EXPECT_EQ(ras->Dial(), -1);
    EXPECT_EQ(ras->DialStatus->text(), "No dial-up connection is chosen.");
    EXPECT_EQ(window->StatusText(), "No dial-up connection is chosen.");
    EXPECT_TRUE(MessageService::Messages().empty());
    for (const std::string& line : standIn->Journal())
        EXPECT_NE(line.rfind("ActivateConnection", 0), 0u) << line;

    // Turned off and OK: the dial-up's last status leaves the status bar, but not one written since.
    const auto turnOff = [&] {
        // Unticks the box and presses OK, which writes the choice.
        ras->UseRASChkBox->setChecked(false);
        ras->findChild<QPushButton*>("Button5")->click();
    };
    ras->Session().StatusPanel("Disconnected");
    turnOff();
    // The status bar held the dial-up's own last text, so turning it off clears the bar.
    EXPECT_EQ(window->StatusText(), "");
    ras->UseRASChkBox->setChecked(true);
    ras->Session().StatusPanel("Disconnected");
    // A later status text does not come from the dial-up, so it stays after turning off.
    window->SetStatusText("1 new message");
    turnOff();
    EXPECT_EQ(window->StatusText(), "1 new message");
}

namespace {

// The dial's wait window when one is shown.
QDialog* ShownWaitWindow()
{
    // Searches the top-level widgets for a visible QDialog named like the dial wait, and returns
    // null when none is showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == TRASForm::DialWaitName)
            return d;
    return nullptr;
}

} // namespace

// DialBeforeTransfer shows its wait window itself rather than through ModalRunner, and calls the
// follow-up once the wait ends. Even in asynchronous mode it switches the form to mode 0.
TEST_F(DialUpWindowTest, TheDialBeforeATransferShowsItsWaitWithoutALoopAndWhatFollowsRunsOnceItHasEnded)
{
    Seed(true, 1, "Mobile");
    MakeForm(R"({"step_ms": 20, "profiles": [
      {"id": "Office VPN", "type": "vpn", "outcome": "fail"},
      {"id": "Mobile", "type": "gsm", "uuid": "u-mobile"},
      {"id": "DSL", "type": "pppoe", "outcome": "hang"}]})");
    ClientContext context;
    context.RASSetupForm = form.get();
    int followed = 0;
    // Starts true, so a false value proves the follow-up ran after the wait window closed.
    bool waitShownAtThen = true;
    Strings journalAtThen;
    const auto dial = [&] {
        DialBeforeTransfer(context, [&] {
            ++followed;
            waitShownAtThen = ShownWaitWindow() != nullptr;
            journalAtThen = standIn->Journal();
        });
    };
    form->SetDialModeIndex(1);
    dial();
    // The call returns while the dial is still going, so the follow-up has not run yet.
    EXPECT_EQ(followed, 0);
    QDialog* wait = ShownWaitWindow();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(wait->findChild<QLabel*>("Status")->text(), "Dialing Mobile...");
    EXPECT_EQ(form->DialModeIndex(), 0); // a transfer's dial waits for its end
    ASSERT_TRUE(RunEventsUntil([&] { return followed > 0; }, 20000));
    EXPECT_EQ(followed, 1);
    EXPECT_FALSE(waitShownAtThen);
    EXPECT_EQ(Count("ActivateConnection Mobile"), 1);
    EXPECT_NE(std::find(journalAtThen.begin(), journalAtThen.end(), "ActivateConnection Mobile"), journalAtThen.end());
    EXPECT_EQ(form->DialStatus->text(), "Connected");
    // The wait never went through Modal, so the dialogs list has no wait entry.
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), TRASForm::DialWaitName), 0);
    HangUpAfterTransfer(context);
    EXPECT_EQ(form->DialStatus->text(), "Disconnected");

    // Stop in the wait window: the dial fails and is dropped, then what follows runs.
    form->PhoneBookEntries->setCurrentIndex(2);
    // DSL at index 2 never connects, so only Stop can end this wait.
    dial();
    ASSERT_NE(ShownWaitWindow(), nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return Count("ActivateConnection DSL") == 1; }));
    // The click ends the wait at once: the follow-up runs on return, and the pending DSL
    // activation is deactivated.
    ShownWaitWindow()->findChild<QPushButton*>("Stop")->click();
    EXPECT_EQ(followed, 2);
    EXPECT_EQ(ShownWaitWindow(), nullptr);
    EXPECT_EQ(form->DialStatus->text(), "Error");
    EXPECT_EQ(panel.back(), "Error");
    EXPECT_EQ(Count("DeactivateConnection DSL"), 1);
    EXPECT_FALSE(form->Session().DialedByProgram);
    EXPECT_TRUE(MessageService::Messages().empty());
}

// DialUpInUse follows the box as it stands now, not the saved settings, so an unsaved untick skips
// the dial, and a tick kept after Cancel still dials.
TEST_F(DialUpWindowTest, TheCheckBoxDecidesTheTransfersDialAsItIsTickedEvenWhenTheWindowIsCancelled)
{
    Seed(true, 1, "Mobile");
    MakeForm();
    ClientContext context;
    context.RASSetupForm = form.get();
    int followed = 0;
    const auto dial = [&] { DialBeforeTransfer(context, [&] { ++followed; }); };

    // With the box unticked the follow-up runs at once, with no dial and no wait window.
    form->UseRASChkBox->setChecked(false); // not saved
    EXPECT_FALSE(DialUpInUse(context));
    dial();
    EXPECT_EQ(followed, 1);
    EXPECT_EQ(Count("ActivateConnection Mobile"), 0);
    EXPECT_EQ(ShownWaitWindow(), nullptr);

    form->UseRASChkBox->setChecked(true);
    // Button1 cancels, leaving the box ticked, and writes no DialMode to the settings file.
    form->findChild<QPushButton*>("Button1")->click(); // Cancel
    EXPECT_TRUE(DialUpInUse(context));
    dial();
    ASSERT_TRUE(RunEventsUntil([&] { return followed == 2; }, 20000));
    EXPECT_EQ(Count("ActivateConnection Mobile"), 1);
    HangUpAfterTransfer(context);
    EXPECT_EQ(Count("DeactivateConnection Mobile"), 1);
    // Cancelled: nothing was stored.
    EXPECT_EQ(ReadFile(RegistryPath()).find("\"DialMode\""), std::string::npos);
}
