/*
 * Drives the settings dialogs (setup, options, advanced options, additional POP accounts,
 * signature, and fonts and colours) and checks what they show, which messages they raise and what
 * they leave in the store. Most tests install a ModalRunner hook that gets the dialog in place of
 * a modal run; the hook reads or fills widgets by object name, clicks a button and returns the
 * dialog's result, which the Run… function reports. The fixture reloads settings after each
 * scratch setup and answers every message with mrOk, so checks never block and every text is
 * recorded. Results are read back through a fresh TWinRegistry on the settings key, and some tests
 * then reload the settings to check the round trip.
 */
#include "client/SettingsCommands.h"
#include "client/TAdvOptionsForm.h"
#include "client/TMultiPOPSetupDlg.h"
#include "client/TOptionsForm.h"
#include "client/TSetupForm.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"
#include "support/ScratchEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Fixture shared by every settings test: it resets the in-memory settings and the recorded
// messages around each test, and it gives the hooks helpers to find widgets and press buttons.
class SettingsDialogsTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // Settings and the mailbox list are emptied before LoadSettings so that loading starts
        // from nothing and writes its defaults into the new store.
        Settings = TSettingsVariables{};
        MailboxList.clear();
        LoadSettings(); // first run: defaults in the store
        MessageService::ClearMessages();
        // Each validation message is recorded and answered at once with OK, so a failed check
        // returns control to the dialog and the test can go on.
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
    }
    void TearDown() override
    {
        // The hook and responder are cleared before the scratch teardown, so no lambda that
        // captured a finished test's locals can run later.
        ModalRunner::SetHook(nullptr);
        MessageService::SetMessageResponder(nullptr);
        ScratchEnvironment::TearDown();
    }
    // A new registry object on each call, so every read goes to the store as the dialog code left
    // it.
    static TWinRegistry Store() { return TWinRegistry(BuildSettingsKey()); }
    // Copies only the texts, in the order shown, so a test can compare the whole list of messages
    // with one expectation.
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const auto& m : MessageService::Messages())
            out.push_back(m.Text);
        return out;
    }
    template <class T>
    static T* Find(QDialog* d, const char* name)
    {
        // A widget that is missing records a failure naming it, and the pointer is returned as
        // found, null included.
        T* w = d->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Activate(QDialog* d)
    {
        // Focus moves only cause focus-out checks in an active window, so the focus test waits
        // until the form is active.
        QApplication::setActiveWindow(d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    }
    // A real mouse click, so the button's click handling and the dialog's OK or Cancel path run as
    // they would for a user.
    static void Click(QDialog* d, const char* name) { QTest::mouseClick(Find<QPushButton>(d, name), Qt::LeftButton); }
};

// Whole text of the user ID message; tests compare the full message list against it.
const std::string kUserIdMessage =
    "You must specify your user ID. If you do not know this information, you should "
    "contact your Internet service provider.";

} // namespace

TEST_F(SettingsDialogsTest, SetupShowsStoredValuesAndSavesEditsOnOk)
{
    // Values are written before the dialog opens, so the hook can check that the fields are filled
    // from the store.
    Store().WriteString("User", "Name", "Ann Lee");
    Store().WriteInteger("SMTP", "Port", 587);
    ModalRunner::SetHook([](QDialog* d) {
        EXPECT_EQ(Find<QLineEdit>(d, "NameEdt")->text(), "Ann Lee");
        EXPECT_EQ(Find<QLineEdit>(d, "SMTPPortEdt")->text(), "587");
        EXPECT_EQ(Find<QLineEdit>(d, "POP3PasswordEdt")->echoMode(), QLineEdit::Password);
        // User ID, SMTP server and POP3 server are filled because OK checks them; the name field
        // may stay empty.
        Find<QLineEdit>(d, "UserEdt")->setText("ann");
        Find<QLineEdit>(d, "SMTPServerEdt")->setText("smtp.example.org");
        Find<QLineEdit>(d, "POP3Server")->setText("pop.example.org");
        // A password with a multibyte UTF-8 character checks that the text survives conversion to
        // bytes and back.
        Find<QLineEdit>(d, "POP3PasswordEdt")->setText("s3cret\xC3\xA9");
        Click(d, "OKBtn");
        return d->result();
    });
    // True means OK was accepted; the empty message list next shows that no check failed.
    ASSERT_TRUE(RunSetupDialog(nullptr));
    EXPECT_TRUE(MessageService::Messages().empty());
    EXPECT_EQ(Store().ReadString("User", "ID", ""), "ann");
    EXPECT_EQ(Store().ReadString("SMTP", "Server", ""), "smtp.example.org");
    std::string stored = Store().ReadString("POP3", "Password", "");
    std::string scrambled;
    // The stored value must equal the scramble of the bytes ScreenToBytes makes from the typed
    // text, computed here independently of the dialog.
    ScramblePassword(ScreenToBytes(QString::fromUtf8("s3cret\xC3\xA9")), scrambled);
    EXPECT_EQ(stored, scrambled);
    // Reloading into empty settings must unscramble the stored value back to the exact typed text.
    Settings = TSettingsVariables{};
    LoadSettings();
    EXPECT_EQ(Settings.POP3.Password, "s3cret\xC3\xA9");
}

TEST_F(SettingsDialogsTest, SetupCancelWritesNothing)
{
    ModalRunner::SetHook([](QDialog* d) {
        Find<QLineEdit>(d, "NameEdt")->setText("Changed");
        Click(d, "CancelBtn");
        return d->result();
    });
    EXPECT_FALSE(RunSetupDialog(nullptr));
    // The read default "none" would appear only if the key were missing; the empty string is the
    // default LoadSettings wrote, so the edited name was not saved.
    EXPECT_EQ(Store().ReadString("User", "Name", "none"), "");
}

TEST_F(SettingsDialogsTest, SetupChecksFieldsWhenTheFocusLeavesThem)
{
    // Built directly instead of through the runner, so the test can move the focus step by step
    // and watch each focus-out check.
    TSetupForm form(nullptr);
    form.FillFromSettings();
    form.show();
    Activate(&form);

    // Leaving the name field empty raises nothing, so the message list stays empty until the user
    // ID is left.
    form.NameEdt->setFocus(); // name may stay empty
    form.UserEdt->setFocus();
    EXPECT_TRUE(Texts().empty());

    // Leaving the empty user ID raises its one message and sends the focus back to UserEdt.
    form.ReturnAddressEdt->setFocus(); // user ID left empty
    EXPECT_EQ(Texts(), std::vector<std::string>{kUserIdMessage});
    EXPECT_EQ(QApplication::focusWidget(), form.UserEdt);

    MessageService::ClearMessages();
    form.UserEdt->setText("ann");
    form.SMTPPortEdt->setFocus();
    // The text is set after the field has the focus, so the next focus change is the one that
    // checks it.
    form.SMTPPortEdt->setText("abc");
    form.POP3Server->setFocus();
    EXPECT_EQ(Texts(), std::vector<std::string>{"You must specify a number for the port used by your SMTP server."});
    EXPECT_EQ(QApplication::focusWidget(), form.SMTPPortEdt);

    // Going to Cancel is never stopped by a check.
    MessageService::ClearMessages();
    // The focus is still in the field that fails its check, yet the click on Cancel raises no
    // message and rejects the form.
    QTest::mouseClick(form.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(SettingsDialogsTest, SetupOkRepeatsEveryCheckAndKeepsTheEdits)
{
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TSetupForm*>(d);
        f->UserEdt->setText("ann");
        f->SMTPServerEdt->setText("smtp");
        f->POP3Server->setText("pop");
        // 70000 is above 65535, so the first OK must fail on the POP3 port while the other edits
        // stay in place.
        f->POP3Port->setText("70000");
        f->OrganizationEdt->setText("Org");
        Click(d, "OKBtn");
        // The dialog stays open after a failed check, and the organization typed earlier is still
        // there.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(f->OrganizationEdt->text(), "Org");
        f->POP3Port->setText("995");
        Click(d, "OKBtn");
        return d->result();
    });
    ASSERT_TRUE(RunSetupDialog(nullptr));
    // Only one message in total shows that the second OK passed every check.
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "You must specify a number from 1 to 65535 for the port used by your POP3 server."});
    EXPECT_EQ(Store().ReadInteger("POP3", "Port", 0), 995);
    EXPECT_EQ(Store().ReadString("User", "Organization", ""), "Org");
}

TEST_F(SettingsDialogsTest, OptionsMinutes)
{
    // First use: the check is off and the field shows the default, which OK keeps.
    bool restarted = false;
    std::vector<QString> shown;
    // Installs a hook that expects the auto-check box off, records the minutes field as shown, and
    // types the given text when it is not null. The text is captured by value because the hook
    // outlives each call of keepOff.
    const auto keepOff = [&](const QString& typed) {
        ModalRunner::SetHook([&shown, typed](QDialog* d) {
            EXPECT_FALSE(Find<QCheckBox>(d, "AutoCheckMail")->isChecked());
            shown.push_back(Find<QLineEdit>(d, "MinutesEdt")->text());
            if (!typed.isNull())
                Find<QLineEdit>(d, "MinutesEdt")->setText(typed);
            // BitBtn1 is the button whose click accepts the options dialog in these tests.
            Click(d, "BitBtn1");
            return d->result();
        });
    };
    keepOff({});
    // The second argument runs when the options are accepted; the flag shows that it was called.
    ASSERT_TRUE(RunOptionsDialog(nullptr, [&] { restarted = true; }));
    EXPECT_TRUE(restarted);
    // With nothing typed, OK writes the default of 30 minutes into the store.
    EXPECT_EQ(Store().ReadInteger("Options", "AutoCheckMinutes", -1), 30);
    // With the check off a text that is no usable number keeps the stored minutes.
    keepOff("0");
    ASSERT_TRUE(RunOptionsDialog(nullptr));
    keepOff("soon");
    ASSERT_TRUE(RunOptionsDialog(nullptr));
    keepOff({});
    ASSERT_TRUE(RunOptionsDialog(nullptr));
    EXPECT_EQ(shown, (std::vector<QString>{"30", "30", "30", "30"}));
    EXPECT_EQ(Store().ReadInteger("Options", "AutoCheckMinutes", -1), 30);
    // With the box off no minutes check runs, so no message appears.
    EXPECT_TRUE(Texts().empty());

    // With the box on, an empty field and "0" each fail with a message and keep the dialog open;
    // "15" is accepted.
    ModalRunner::SetHook([](QDialog* d) {
        Find<QCheckBox>(d, "AutoCheckMail")->setChecked(true);
        Find<QLineEdit>(d, "MinutesEdt")->setText("");
        Click(d, "BitBtn1");
        EXPECT_TRUE(d->isVisible());
        Find<QLineEdit>(d, "MinutesEdt")->setText("0");
        Click(d, "BitBtn1");
        EXPECT_TRUE(d->isVisible());
        Find<QLineEdit>(d, "MinutesEdt")->setText("15");
        Click(d, "BitBtn1");
        return d->result();
    });
    ASSERT_TRUE(RunOptionsDialog(nullptr));
    // One message each for the empty field and for "0".
    EXPECT_EQ(Texts(), std::vector<std::string>(2, "You must specify the number of minutes."));
    EXPECT_EQ(Store().ReadInteger("Options", "AutoCheckMinutes", -1), 15);
    EXPECT_TRUE(Store().ReadBool("Options", "AutoCheckMail", false));
}

TEST_F(SettingsDialogsTest, TheTimeZoneFieldIsEmptyForTheLocalTimesOffsetAndKeepsAZoneTyped)
{
    // The setting's default stands for the local time's offset: the field shows nothing.
    const struct {
        const char* name;
        QString typed;     // null: left as shown
        QString shown;     // the field when the dialog opens
        std::string saved; // the setting after OK
    } rows[] = {
        {"the default left as it is", {}, "", "+0000"},
        {"a zone typed", "+0530", "", "+0530"},
        {"a zone kept", {}, "+0530", "+0530"},
        {"the field emptied", "", "+0530", "+0000"},
    };
    for (const auto& r : rows) {
        QString shown;
        // Captures by reference are sound because the hook runs inside RunOptionsDialog during the
        // same iteration.
        ModalRunner::SetHook([&](QDialog* d) {
            shown = Find<QLineEdit>(d, "tzEdt")->text();
            if (!r.typed.isNull())
                Find<QLineEdit>(d, "tzEdt")->setText(r.typed);
            Click(d, "BitBtn1");
            return d->result();
        });
        ASSERT_TRUE(RunOptionsDialog(nullptr)) << r.name;
        EXPECT_EQ(shown, r.shown) << r.name;
        EXPECT_EQ(Store().ReadString("User", "TimeZone", "?"), r.saved) << r.name;
    }
}

TEST_F(SettingsDialogsTest, AdvancedOptionsWasteAndTray)
{
    // A stored 10 comes back as 25 in the field, and typed 500 becomes 200, so the box brings
    // values into its range.
    Store().WriteInteger("AdvOptions", "Waste", 10);
    std::optional<bool> tray;
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TAdvOptionsForm*>(d);
        EXPECT_EQ(f->WasteEdt->text(), "25");
        f->WasteEdt->findChild<QLineEdit*>()->setText("500");
        // Dropping the focus and calling interpretText makes the spin box take the typed text
        // before its value is read.
        f->WasteEdt->clearFocus();
        f->WasteEdt->interpretText();
        EXPECT_EQ(f->WasteEdt->CurrentWaste(), 200);
        f->CheckBox4->setChecked(true);
        Click(d, "BitBtn1");
        return d->result();
    });
    // The second argument gets the tray setting chosen when the dialog is accepted; the optional
    // stays empty unless it is called.
    ASSERT_TRUE(RunAdvancedOptionsDialog(nullptr, [&](bool on) { tray = on; }));
    EXPECT_EQ(Store().ReadInteger("AdvOptions", "Waste", 0), 200);
    EXPECT_EQ(tray, std::optional<bool>(true));

    TWasteSpinBox box;
    box.findChild<QLineEdit*>()->setText("junk");
    // Text that is no number gives 25, the same value a stored 10 showed.
    EXPECT_EQ(box.CurrentWaste(), 25);
}

TEST_F(SettingsDialogsTest, AdditionalAccountsNeedEveryField)
{
    auto reg = Store();
    // Account 2 is stored as in use with a server and password but no user ID; Pages holds the
    // accounts from index 0 while the keys count from 1.
    reg.WriteBool("MultiPOP", "Use2", true);
    reg.WriteString("MultiPOP", "Server2", "pop2");
    reg.WriteString("MultiPOP", "Password2", "x");
    ModalRunner::SetHook([&](QDialog* d) {
        // Shown while filling: the stored account lacks its user ID.
        EXPECT_EQ(Texts(), std::vector<std::string>{"You must fill in all the fields to log onto the server"});
        auto* f = static_cast<TMultiPOPSetupDlg*>(d);
        EXPECT_FALSE(f->Pages[1].Use->isChecked());
        MessageService::ClearMessages();
        f->Pages[0].Server->setText("pop1");
        f->Pages[0].UserID->setText("u1");
        // A click on Use with the password still empty is refused: the box stays unticked and one
        // message is shown.
        QTest::mouseClick(f->Pages[0].Use, Qt::LeftButton); // password empty
        EXPECT_FALSE(f->Pages[0].Use->isChecked());
        EXPECT_EQ(Texts().size(), 1u);
        f->Pages[0].Password->setText("p1");
        // setChecked is called directly, after the password is filled in, so the box stays ticked.
        f->Pages[0].Use->setChecked(true);
        EXPECT_TRUE(f->Pages[0].Use->isChecked());
        // The bad port is on the fourth page, so a failed OK must also switch the tab control to
        // index 3 to show it.
        f->Pages[3].Port->setText("x");
        Click(d, "OKBtn");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(f->PageControl1->currentIndex(), 3);
        EXPECT_EQ(Texts().back(), "You must specify a number for the port used by your POP3 server.");
        // 0 is a number but outside 1 to 65535, so the range message follows the number message.
        f->Pages[3].Port->setText("0");
        Click(d, "OKBtn");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Texts().back(), "You must specify a number from 1 to 65535 for the port used by your POP3 server.");
        f->Pages[3].Port->setText("1110");
        Click(d, "OKBtn");
        return d->result();
    });
    ASSERT_TRUE(RunMultiPOPSetupDialog(nullptr));
    // Account 2 was saved as not in use because it stayed incomplete.
    EXPECT_FALSE(Store().ReadBool("MultiPOP", "Use2", true));
    EXPECT_TRUE(Store().ReadBool("MultiPOP", "Use1", false));
    EXPECT_EQ(Store().ReadInteger("MultiPOP", "Port4", 0), 1110);
    // Reloading checks that account 1's password goes through the store and comes back as typed.
    Settings = TSettingsVariables{};
    LoadSettings();
    EXPECT_EQ(Settings.MultiPOP[0].Password, "p1");
}

#include "client/TSignatureForm.h"
#include "platform/TextFile.h"

#include <QPlainTextEdit>

TEST_F(SettingsDialogsTest, SignatureFileAndSetting)
{
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TSignatureForm*>(d);
        // No signature file exists yet, so the box starts unticked.
        EXPECT_FALSE(f->UseSignature->isChecked()); // no file yet
        f->Memo1->setPlainText("Ann Lee\n-- \nExample Org");
        f->UseSignature->setChecked(true);
        Click(d, "OKBtn");
        return d->result();
    });
    ASSERT_TRUE(RunSignatureDialog(nullptr));
    // The file gets CRLF line ends and one after the last line, though the editor uses "\n".
    EXPECT_EQ(ReadFile(ProgramDir() + "signatur.def"), "Ann Lee\r\n-- \r\nExample Org\r\n");
    EXPECT_TRUE(Store().ReadBool("Options", "UseSignature", false));

    // An empty editor turns the setting off even with the box ticked.
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TSignatureForm*>(d);
        // The second opening reloads the file that was just written and the ticked setting.
        EXPECT_EQ(f->Memo1->toPlainText(), "Ann Lee\n-- \nExample Org");
        EXPECT_TRUE(f->UseSignature->isChecked());
        f->Memo1->clear();
        Click(d, "OKBtn");
        return d->result();
    });
    ASSERT_TRUE(RunSignatureDialog(nullptr));
    // Clearing the editor empties the file and stores the setting off, even though the box stayed
    // ticked.
    EXPECT_EQ(ReadFile(ProgramDir() + "signatur.def"), "");
    EXPECT_FALSE(Store().ReadBool("Options", "UseSignature", true));
}

TEST_F(SettingsDialogsTest, SignatureTypedAsTheDialogOpensGoesIntoTheEditor)
{
    ModalRunner::SetHook([](QDialog* d) {
        // The hook shows the dialog itself and waits until it is active, so the keys go where a
        // user's first keystrokes would go.
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QWidget* typedInto = QApplication::focusWidget();
        EXPECT_EQ(typedInto, static_cast<TSignatureForm*>(d)->Memo1);
        if (typedInto) {
            // Enter is a line break in the editor, not the OK button.
            QTest::keyClicks(typedInto, "Ann");
            QTest::keyClick(typedInto, Qt::Key_Return);
            QTest::keyClicks(typedInto, "Lee");
        }
        Click(d, "OKBtn");
        return d->result();
    });
    ASSERT_TRUE(RunSignatureDialog(nullptr));
    // The Return key became the one CRLF between the two words, and OK then added the final line
    // end.
    EXPECT_EQ(ReadFile(ProgramDir() + "signatur.def"), "Ann\r\nLee\r\n");
}

TEST_F(SettingsDialogsTest, SignatureLoadSaveAndCancel)
{
    // The upper-case file name checks that the dialog finds its signature file whatever the case
    // of the name.
    WriteFile(ProgramDir() + "SIGNATUR.DEF", "old\n");
    // The loaded file uses a lone CR as its line break; the editor must show it as "\n".
    WriteFile(Dir() + "mine.sig", "From file\rsecond");
    MessageService::SetFileResponder([this](const FileRequest& r) {
        EXPECT_EQ(r.Filter, "All types|*.*|Signature|*.sig|Text|*.txt");
        // Open gets the prepared file and Save gets a new path in the scratch folder.
        return std::vector<std::string>{r.Type == FileRequest::Open ? Dir() + "mine.sig" : Dir() + "saved"};
    });
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TSignatureForm*>(d);
        EXPECT_EQ(f->Memo1->toPlainText(), "old"); // found in any letter case
        f->LoadBtnClick();
        EXPECT_EQ(f->Memo1->toPlainText(), "From file\nsecond");
        f->SaveBtnClick();
        // Cancel after Load and Save leaves the program's own signature file as it was; only the
        // explicit save wrote a file.
        Click(d, "CancelBtn");
        return d->result();
    });
    EXPECT_FALSE(RunSignatureDialog(nullptr));
    MessageService::SetFileResponder(nullptr);
    // The saved file uses CRLF line ends and a final line end, like the signature written on OK.
    EXPECT_EQ(ReadFile(Dir() + "saved"), "From file\r\nsecond\r\n");
    EXPECT_EQ(ReadFile(ProgramDir() + "SIGNATUR.DEF"), "old\n");
}

#include "client/TChildForm.h"
#include "client/TColourAndFontDlg.h"
#include "controls/TStringsViewer.h"

#include <QTableWidget>

namespace {
class AppearanceChild : public TChildForm {
public:
    explicit AppearanceChild(TChildKind kind) : kind_(kind) {}
    TChildKind Kind() const override { return kind_; }
    void ApplyAppearance(const TAppearance& a) override { applied.push_back(a); }
    std::vector<TAppearance> applied;

private:
    TChildKind kind_;
};
} // namespace

TEST_F(SettingsDialogsTest, FontsAndColoursStartWhiteAndCancelChangesNothing)
{
    std::vector<QColor> offered;
    // Records the colour each picker was offered and always picks the same colour, so the test can
    // see which buttons ask for a colour.
    MessageService::SetColorResponder([&](const QColor& c) {
        offered.push_back(c);
        return std::optional<QColor>(QColor(10, 20, 30));
    });
    MessageService::SetFontResponder([](const QFont&) { return std::optional<QFont>(QFont("Serif", 14)); });
    AppearanceChild box(TChildKind::MailboxWindow);
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TColourAndFontDlg*>(d);
        EXPECT_EQ(f->StringsViewer1->Color(), QColor(Qt::white));
        // Clicking all six buttons asks for three colours and three fonts; the sample viewer takes
        // the picked colour.
        for (QPushButton* b : {f->Button1, f->Button2, f->Button3, f->Button4, f->Button5, f->Button6})
            QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(f->StringsViewer1->Color(), QColor(10, 20, 30));
        Click(d, "CancelBtn");
        return d->result();
    });
    EXPECT_FALSE(RunFontsDialog(nullptr, {&box}));
    // Each of the three colour pickers was offered white as its start value.
    EXPECT_EQ(offered, std::vector<QColor>(3, QColor(Qt::white)));
    // Cancel applies nothing to the open windows and writes no font or colour key.
    EXPECT_TRUE(box.applied.empty());
    EXPECT_EQ(Store().ReadString("Fonts", "MailboxViewerFont", "none"), "none");
    EXPECT_EQ(Store().ReadInteger("Colours", "EditorColour", -1), -1);
    MessageService::SetColorResponder(nullptr);
    MessageService::SetFontResponder(nullptr);
}

TEST_F(SettingsDialogsTest, FontsAndColoursStoreAndApplyOnlyWhatWasChosen)
{
    // Stored before the dialog runs; since the editor font is not chosen, this value must stay
    // byte for byte as it was.
    const std::string damaged = "0|-13|Serif|x|96|10|nnnn"; // read as none
    Store().WriteString("Fonts", "EditorFont", damaged);
    MessageService::SetColorResponder([](const QColor&) { return std::optional<QColor>(QColor(0x11, 0x22, 0x33)); });
    MessageService::SetFontResponder([](const QFont&) {
        QFont f("DejaVu Sans", 12);
        f.setBold(true);
        return std::optional<QFont>(f);
    });
    AppearanceChild box1(TChildKind::MailboxWindow), box2(TChildKind::MailboxWindow), view(TChildKind::ViewWindow);
    ModalRunner::SetHook([](QDialog* d) {
        auto* f = static_cast<TColourAndFontDlg*>(d);
        f->Button3Click(); // viewer font
        f->Button2Click(); // list colour
        Click(d, "OKBtn");
        return d->result();
    });
    ASSERT_TRUE(RunFontsDialog(nullptr, {&box1, &box2, &view}));
    const std::string viewerFont = Store().ReadString("Fonts", "MessageViewerFont", "");
    EXPECT_NE(viewerFont.find("|DejaVu Sans|2|"), std::string::npos) << viewerFont; // fixed pitch
    EXPECT_EQ(viewerFont.substr(viewerFont.size() - 4), "ynnn");
    // The colour is stored with red in the low byte: the picked 0x11, 0x22, 0x33 is saved as
    // 0x332211.
    EXPECT_EQ(Store().ReadInteger("Colours", "MailboxViewerColour", 0), 0x332211);
    // Not chosen: left as stored, none included, so each window keeps its own.
    EXPECT_EQ(Store().ReadString("Fonts", "MailboxViewerFont", "none"), "none");
    EXPECT_EQ(Store().ReadInteger("Colours", "MessageViewerColour", -1), -1);
    EXPECT_EQ(Store().ReadString("Fonts", "EditorFont", ""), damaged);
    // Each window, the view window included, gets exactly one appearance carrying only the two
    // choices; the fields not chosen stay empty.
    for (auto* c : {&box1, &box2, &view}) {
        ASSERT_EQ(c->applied.size(), 1u);
        EXPECT_EQ(c->applied[0].MailboxViewerColour, QColor(0x11, 0x22, 0x33));
        ASSERT_TRUE(c->applied[0].MessageViewerFont);
        EXPECT_EQ(c->applied[0].MessageViewerFont->Name, "DejaVu Sans");
        EXPECT_FALSE(c->applied[0].MailboxViewerFont);
        EXPECT_FALSE(c->applied[0].EditorColour);
    }
    MessageService::SetColorResponder(nullptr);
    MessageService::SetFontResponder(nullptr);
}

TEST_F(SettingsDialogsTest, TheMultiPopDialogShowsAllFiveServerTabsWhole)
{
    TMultiPOPSetupDlg dialog(nullptr);
    dialog.show();
    // Events are handled once so the tab bar is laid out before its tab sizes are measured.
    QApplication::processEvents();
    QTabBar* tabs = dialog.PageControl1->tabBar();
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i);
        // Each tab must lie inside the bar and be at least as wide as its text, so no tab is cut
        // or scrolled out of view.
        EXPECT_TRUE(tabs->rect().contains(tab)) << "tab " << i + 1 << " lies outside the bar";
        EXPECT_LE(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)), tab.width()) << "tab " << i + 1;
    }
}
