// The filters and kill list dialogs on a scratch mailbox folder.
#include "client/ClientContext.h"
#include "client/TFiltersForm.h"
#include "client/TMailMainForm.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "support/ClientTestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

namespace {

using Strings = std::vector<std::string>;

// Fixture that gives each test a scratch mailbox folder under the program directory and a store
// configured for it. Dialogs are built on context, which points at that store.
class FilterDialogsTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        // The base setup runs before anything here calls ProgramDir or BuildSettingsKey.
        ClientTestEnvironment::SetUp();
        AnswerMessagesInTurn();
        // The folder must exist before the store points at it and before the tests write .fil or
        // KillFile files into it. create_directories does nothing if the folder is already there.
        std::filesystem::create_directories(Folder());
        box.SetIniFile(BuildSettingsKey());
        box.SetMailBoxDirectory(Folder());
        // The context keeps a plain pointer to the fixture's store, so box must outlive every form
        // built on context. Members are destroyed in reverse order, so context goes first.
        context.Mailbox = &box;
    }
    // Replaces the mailbox list with the four standard stem=title entries m0 to m3, followed by
    // the user ones. The filters dialog offers only the user entries: with work and home,
    // MailBoxNames holds two.
    void List(const Strings& user)
    {
        Strings lines = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"};
        lines.insert(lines.end(), user.begin(), user.end());
        box.SetMailBoxes(lines);
    }
    // The trailing slash lets file names be appended directly.
    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    // Row texts in list order, compared against whole expected lists.
    static Strings Rows(const QListWidget* list)
    {
        Strings out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    // Texts of every message recorded by MessageService so far, oldest first.
    static Strings Texts()
    {
        Strings out;
        for (const auto& m : MessageService::Messages())
            out.push_back(m.Text);
        return out;
    }
    // Sets the text directly instead of typing it, so no key events reach the edit.
    static void Enter(QLineEdit* edit, const QString& text) { edit->setText(text); }

    // The store every dialog in this fixture reads and writes through context.
    TNMailBox box;
    ClientContext context;
};

// The one message the filters dialog gives when an entry to be added starts with a blank.
const char kSpace[] = "You cannot use a space as the first character in a filter";

} // namespace

TEST_F(FilterDialogsTest, FilterEditsAreWrittenAtOnceSortedAndRefuseALeadingBlank)
{
    List({"work=Work", "home=Home"});
    // home.fil exists before the form opens, but its entries only appear once the combo switches
    // to Home at the end.
    WriteFile(Folder() + "home.fil", "zeta\r\n");
    TFiltersForm form(nullptr, context);
    EXPECT_EQ(form.MailBoxNames->count(), 2);
    // The first user mailbox is the one chosen when the form opens, so the edits below go to
    // work.fil.
    EXPECT_EQ(form.FilterFile(), Folder() + "work.fil");
    Enter(form.Edit1, "invoice");
    form.AddBtn->click();
    // After an add, the edit is left holding a single blank rather than empty text.
    EXPECT_EQ(form.Edit1->text(), " ");
    form.AddBtn->click(); // the blank left behind
    Enter(form.Edit1, "Bills");
    form.AddBtn->click();
    Enter(form.Edit1, "alpha");
    form.AddBtn->click();
    // Only the add of that lone blank raised a message; the other three adds were silent.
    EXPECT_EQ(Texts(), Strings{kSpace});
    // Each add rewrites the file at once, sorted without regard to case: alpha, then Bills, then
    // invoice, each ending in CR LF.
    EXPECT_EQ(ReadFile(Folder() + "work.fil"), "alpha\r\nBills\r\ninvoice\r\n");
    form.FiltersList->setCurrentRow(1);
    // The click handler is called by hand after the row is set, standing in for a mouse click. It
    // copies the row's text into the edit.
    form.FiltersListClick();
    EXPECT_EQ(form.Edit1->text(), "Bills");
    Enter(form.Edit1, "receipt");
    form.UpdateBtn->click();
    // Update replaces the chosen entry and sorts again, so receipt lands after invoice.
    EXPECT_EQ(ReadFile(Folder() + "work.fil"), "alpha\r\ninvoice\r\nreceipt\r\n");
    form.FiltersList->setCurrentRow(0);
    form.DeleteBtn->click();
    EXPECT_EQ(ReadFile(Folder() + "work.fil"), "invoice\r\nreceipt\r\n");
    // Choosing Home loads home.fil into the list and puts the blank back in the edit.
    form.MailBoxNames->setCurrentIndex(1);
    EXPECT_EQ(Rows(form.FiltersList), Strings{"zeta"});
    EXPECT_EQ(form.Edit1->text(), " ");
}

TEST_F(FilterDialogsTest, DeleteAndUpdateActOnlyOnAnEntryTheUserSelected)
{
    List({"work=Work"});
    WriteFile(Folder() + "work.fil", "aaa\r\nbbb\r\nccc\r\n");
    TFiltersForm form(nullptr, context);
    // A user's pick of an entry: set the row, then run the click handler that fills the edit.
    const auto pick = [&](int row) {
        form.FiltersList->setCurrentRow(row);
        form.FiltersListClick();
    };
    pick(0);
    form.DeleteBtn->click();
    EXPECT_EQ(Rows(form.FiltersList), (Strings{"bbb", "ccc"}));
    form.DeleteBtn->click(); // the edit holds its blank, no entry is chosen
    Enter(form.Edit1, "zzz");
    // Nothing has been picked since the delete, so this update neither adds zzz nor changes any
    // entry.
    form.UpdateBtn->click();
    EXPECT_EQ(Rows(form.FiltersList), (Strings{"bbb", "ccc"}));
    // The refused delete and update also left the file as the first delete wrote it.
    EXPECT_EQ(ReadFile(Folder() + "work.fil"), "bbb\r\nccc\r\n");
    pick(1);
    Enter(form.Edit1, "abc");
    // The picked entry ccc becomes abc and sorts to the top.
    form.UpdateBtn->click();
    EXPECT_EQ(Rows(form.FiltersList), (Strings{"abc", "bbb"}));
    Enter(form.Edit1, "xyz");
    // After an update no entry stays picked. This update and the delete after it change nothing,
    // as the file shows.
    form.UpdateBtn->click();
    form.DeleteBtn->click();
    EXPECT_EQ(ReadFile(Folder() + "work.fil"), "abc\r\nbbb\r\n");
}

TEST_F(FilterDialogsTest, OkIsTheFiltersDialogsOnlyWayOut)
{
    List({"work=Work"});
    // The flag starts false in both memory and the stored settings, so a true value afterwards can
    // only come from the dialog.
    Settings.AdvOptions.UseFilters = false;
    SaveSettings();
    bool stayed = false;
    // The hook gets the dialog in place of a modal loop and its return value is taken as the
    // dialog's result.
    ModalRunner::SetHook([&](QDialog* d) {
        auto* form = static_cast<TFiltersForm*>(d);
        d->show();
        form->UseFiltersCB->setChecked(true);
        // A plain QDialog rejects and hides itself on Escape, and close() also hides it. The
        // filters dialog must stay visible through both.
        QTest::keyClick(d, Qt::Key_Escape);
        d->close(); // the window manager's close
        // If either one hid the dialog, the hook returns here, stayed stays false and the first
        // check fails.
        if (!d->isVisible())
            return d->result(); // where the modal loop would end
        stayed = true;
        // Button1 is the button the test treats as OK. Its click is what stores the ticked box in
        // the settings.
        d->findChild<QPushButton*>("Button1")->click();
        return d->result();
    });
    RunFiltersDialog(nullptr, context);
    EXPECT_TRUE(stayed) << "Escape or a close ended the dialog";
    EXPECT_TRUE(Settings.AdvOptions.UseFilters);
}

TEST_F(FilterDialogsTest, WithoutUserMailboxesNothingIsWrittenAndOkSetsUseFilters)
{
    List({});
    Settings.AdvOptions.UseFilters = false;
    SaveSettings();
    ModalRunner::SetHook([](QDialog* d) {
        auto* form = static_cast<TFiltersForm*>(d);
        // With only the standard mailboxes, the combo has nothing to offer.
        EXPECT_EQ(form->MailBoxNames->count(), 0);
        form->Edit1->setText("x");
        // An add with no mailbox to hold it has nowhere to write.
        form->AddBtn->click();
        form->UseFiltersCB->setChecked(true);
        d->findChild<QPushButton*>("Button1")->click();
        return d->result();
    });
    RunFiltersDialog(nullptr, context);
    EXPECT_TRUE(Settings.AdvOptions.UseFilters);
    // The flag is cleared in memory and then reloaded, so a true value proves OK wrote it to the
    // stored settings and not only to memory.
    Settings.AdvOptions.UseFilters = false;
    LoadSettings();
    EXPECT_TRUE(Settings.AdvOptions.UseFilters);
    // The add wrote no filter file: the folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(FilterDialogsTest, KillListRefusesBlankAndEqualEntriesAndWritesOnlyOnOk)
{
    List({});
    // The seeded file lets the second run show that Cancel left it unchanged.
    WriteFile(Folder() + "KillFile", "PILLS\r\n");
    ModalRunner::SetHook([](QDialog* d) {
        auto* form = static_cast<TKillForm1*>(d);
        EXPECT_EQ(Rows(form->KillListBox), Strings{"PILLS"});
        // "pills" equals PILLS once case is ignored. The other two texts hold nothing or only
        // blanks.
        for (const char* text : {"pills", "", "   "}) {
            form->Edit1->setText(text);
            form->Add->click();
        }
        EXPECT_EQ(Rows(form->KillListBox), Strings{"PILLS"}) << "equal, empty and blank entries are refused";
        form->Edit1->setText("lottery");
        form->Add->click();
        form->Edit1->setText("  ");
        form->Modify->click();
        // lottery sorts before PILLS because the order ignores case. Modify with a blank text
        // changed nothing.
        EXPECT_EQ(Rows(form->KillListBox), (Strings{"lottery", "PILLS"}));
        // Picking PILLS gives Modify an entry to replace.
        form->KillListBox->setCurrentRow(1);
        form->Edit1->setText("lottery");
        form->Modify->click(); // Modify may make two equal entries
        EXPECT_EQ(Rows(form->KillListBox), (Strings{"lottery", "lottery"}));
        d->findChild<QPushButton*>("Cancel")->click();
        return d->result();
    });
    RunKillListDialog(nullptr, context);
    // The edits of the first run existed only in the dialog's list.
    EXPECT_EQ(ReadFile(Folder() + "KillFile"), "PILLS\r\n") << "Cancel writes nothing";
    ModalRunner::SetHook([](QDialog* d) {
        auto* form = static_cast<TKillForm1*>(d);
        // The list is reloaded from the unchanged file, and nothing is selected before the first
        // Delete.
        form->KillListBox->clearSelection();
        form->Delete->click();
        // With no row selected, the first Delete leaves the one entry PILLS in the edit.
        EXPECT_EQ(form->Edit1->text(), "PILLS");
        form->Delete->click();
        EXPECT_EQ(form->KillListBox->count(), 0);
        form->Edit1->setText("casino");
        form->Add->click();
        // OK writes the whole list to KillFile, replacing what was there, so only casino remains.
        d->findChild<QPushButton*>("OK")->click();
        return d->result();
    });
    RunKillListDialog(nullptr, context);
    EXPECT_EQ(ReadFile(Folder() + "KillFile"), "casino\r\n");
}

TEST_F(FilterDialogsTest, KillListNewLeavesTheFocusInTheEditForTheNextEntry)
{
    List({});
    WriteFile(Folder() + "KillFile", "PILLS\r\n");
    ModalRunner::SetHook([](QDialog* d) {
        auto* form = static_cast<TKillForm1*>(d);
        d->show();
        // When shown, the dialog puts its focus in the edit.
        EXPECT_EQ(d->focusWidget(), form->Edit1);
        form->KillListBox->setCurrentRow(0);
        // Picking PILLS fills the edit, so New has text to clear.
        form->KillListBoxClick();
        form->New->setFocus(); // as a click on it leaves it
        form->New->click();
        EXPECT_EQ(form->Edit1->text(), "");
        // New both clears the edit and takes the focus back from itself into it.
        EXPECT_EQ(d->focusWidget(), form->Edit1);
        d->findChild<QPushButton*>("Cancel")->click();
        return d->result();
    });
    RunKillListDialog(nullptr, context);
}
