// The address selection dialog, the entry dialog and the address book window
// on a real address book file, every dialog answered in-process.
#include "client/AddressBookPanel.h"
#include "client/ClientContext.h"
#include "client/TAddEdit.h"
#include "client/TAddressBookForm.h"
#include "client/TAddressForm.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "client/core/RecipientLists.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/StoreLimits.h"
#include "store/records/TAddressBookEntry.h"
#include "store/TAddressBook.h"
#include "store/TWinRegistry.h"
#include "store/views/InProcessDrag.h"
#include "store/views/TAddressBookList.h"
#include "store/views/TAddressBookViewer.h"
#include "support/BookEntry.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <functional>

namespace {
using Strings = std::vector<std::string>;

// Each test gets a program directory and in-process answers to message and file dialogs, and every
// modal dialog goes to Modal; boxes, fileCaptions and editCaptions log what was shown, in order.
class AddressWindowsTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        std::filesystem::create_directories(ProgramDir());
        // Each message box is logged as caption, colon, text and answered OK, so tests can compare
        // boxes against the exact wording.
        MessageService::SetMessageResponder([this](const MessageRequest& r) {
            boxes.push_back(r.Caption + ": " + r.Text);
            return int(mrOk);
        });
        // Each file dialog logs its caption and filter and returns chosenFile; an empty chosenFile
        // returns no names, which the code under test sees as a cancelled dialog.
        MessageService::SetFileResponder([this](const FileRequest& r) {
            fileCaptions.push_back(r.Caption + " " + r.Filter);
            return chosenFile.empty() ? Strings{} : Strings{chosenFile};
        });
        // Dialogs shown through ModalRunner go to Modal, whose return value the test uses as that
        // dialog's result.
        ModalRunner::SetHook([this](QDialog* d) { return Modal(d); });
    }
    void TearDown() override
    {
        // The form is dropped before the book, because the form was built from context, whose
        // AddressBook points at this book.
        form.reset();
        book.reset();
        ClientTestEnvironment::TearDown();
    }

    // The book file as another run left it, then the book and the dialog on it.
    void OpenBook(const std::vector<TAddressBookEntry>& entries)
    {
        // The entries are encoded back to back into address.bk before any book object exists, so
        // the book reads them as a file another run left.
        std::string bytes;
        for (const auto& e : entries) {
            const auto b = e.Encode();
            bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        }
        WriteFile(ProgramDir() + "address.bk", bytes);
        book = std::make_unique<TAddressBook>();
        book->SetDirectory(ProgramDir());
        context.AddressBook = book.get();
        // The dialog is made only after context.AddressBook is set, so its panel shows this book.
        form = std::make_unique<TAddressForm>(context, nullptr);
    }

    // Entry dialogs log their title and then take the front answer from entryAnswers; when the
    // queue is empty the dialog counts as cancelled. The address form runs inForm if one is set,
    // and any other dialog is rejected.
    int Modal(QDialog* d)
    {
        if (auto* e = qobject_cast<TAddEdit*>(d)) {
            editCaptions.push_back(e->windowTitle().toStdString());
            if (entryAnswers.empty())
                return QDialog::Rejected;
            auto answer = entryAnswers.front();
            entryAnswers.pop_front();
            return answer(*e);
        }
        if (qobject_cast<TAddressForm*>(d) && inForm)
            return inForm();
        return QDialog::Rejected;
    }

    // Shows the dialog as the compose window does; inForm runs while it is open.
    int RunForm(std::function<int()> whileOpen)
    {
        // inForm is cleared after the call, so a later showing of the form outside RunForm is
        // rejected instead of running this body again.
        inForm = std::move(whileOpen);
        const int result = ModalRunner::ShowModal(form.get());
        inForm = nullptr;
        return result;
    }

    TAddressBookViewer* Viewer() const { return form->Panel->AddressBookViewer; }
    // The Add button, the entry dialog filled in for Ann Smith and confirmed.
    void AddAnnSmith()
    {
        // The answer fills in last name, first name and home address, presses OK, and returns
        // whatever result OK left on the dialog.
        entryAnswers.push_back([](TAddEdit& d) {
            d.LastEdt->setText("Smith");
            d.FirstEdt->setText("Ann");
            d.HomeEdt->setText("ann@home.org");
            d.OkBtnClick();
            return d.result();
        });
        // Add opens the entry dialog through ModalRunner, which reaches Modal and takes this
        // queued answer.
        form->Panel->AddBtn->click();
    }
    // Selects the first row of the tab of letter.
    void Select(char letter)
    {
        // Tab 1 is 'A', so 'S' gives 19 and 'Z' gives 26; the first row of that tab becomes
        // current.
        Viewer()->SetSelectedTab(letter - 'A' + 1);
        Viewer()->List()->setCurrentRow(0);
    }
    Strings Book() const
    {
        // Entries are read 1-based up to NumEntries. Each one becomes last, first, home, work,
        // nick name and organization joined by commas, so an empty field shows as two commas side
        // by side.
        Strings out;
        TAddressBookEntry e;
        for (int i = 1; i <= book->NumEntries(); ++i) {
            book->GetEntry(i, e);
            out.push_back(e.LastName + "," + e.FirstName + "," + e.HomeEMail + "," + e.WorkEMail + "," + e.NickName +
                          "," + e.Organization);
        }
        return out;
    }
    // Sends a drag enter and then a drop at the same point to the list's viewport; accepted is
    // true only when both events were accepted.
    void Drop(QListWidget* list, const QMimeData* data, bool* accepted = nullptr)
    {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        if (accepted)
            *accepted = enter.isAccepted() && drop.isAccepted();
    }
    // Reads from the AddressBook section under the client's settings key. Tests pass -1 as the
    // default so that a stored 0 can be told apart from a missing value.
    std::int32_t Setting(const char* name, std::int32_t def)
    {
        return TWinRegistry(ClientContext::SettingsKey()).ReadInteger("AddressBook", name, def);
    }

    ClientContext context;
    std::unique_ptr<TAddressBook> book;
    std::unique_ptr<TAddressForm> form;
    std::function<int()> inForm;
    // Answers for entry dialogs, taken front first, one for each dialog shown.
    std::deque<std::function<int(TAddEdit&)>> entryAnswers;
    Strings boxes, fileCaptions, editCaptions;
    // The name the file dialog returns; an empty string means no file was chosen.
    std::string chosenFile;
};

} // namespace

TEST_F(AddressWindowsTest, TheEntryDialogChecksItsInputAndAddsEditsAndErasesEntries)
{
    // This address is 64 bytes, over the 60 the book holds, as the error text checked at the end
    // states.
    const std::string kLongAddress = "ann.smith.sales.dept@north-america.international-widgets.example";
    OpenBook({BookEntry("Bob", "Cole", "bob@cole.org")});
    RunForm([&] {
        entryAnswers.push_back([&](TAddEdit& d) {
            EXPECT_EQ(d.LastEdt->maxLength(), 40);
            EXPECT_EQ(d.FirstEdt->maxLength(), 40);
            EXPECT_EQ(d.OrgEdt->maxLength(), 60);
            EXPECT_EQ(d.NickEdt->maxLength(), 20);
            d.LastEdt->setText("smith");
            d.FirstEdt->setText("ann");
            // OK with no address is refused, yet the names come back capitalised, so OK normalised
            // them before it ran the address check.
            d.OkBtnClick();
            EXPECT_EQ(d.result(), QDialog::Rejected) << "no address yet: the dialog stays open";
            EXPECT_EQ(d.LastEdt->text(), "Smith");
            EXPECT_EQ(d.FirstEdt->text(), "Ann");
            // Too long for the book: refused whole, never cut to another address.
            d.WorkEdt->setText(QString::fromStdString(kLongAddress));
            // The over-long work address is refused whole and stays in its edit unchanged.
            d.OkBtnClick();
            EXPECT_EQ(d.result(), QDialog::Rejected) << "the address does not fit: the dialog stays open";
            EXPECT_EQ(d.WorkEdt->text().toStdString(), kLongAddress);
            d.WorkEdt->setText("ann@work.org");
            d.NickEdt->setText("annie");
            d.OkBtnClick();
            return d.result();
        });
        form->Panel->AddBtn->click();
        // Add stored the entry at once, and Book lists it after the entry the file already held.
        EXPECT_EQ(Book(), (Strings{"Cole,Bob,bob@cole.org,,,", "Smith,Ann,,ann@work.org,annie,"}));

        // Edit: the edits show the entry; OK stores what they hold.
        Select('S');
        entryAnswers.push_back([&](TAddEdit& d) {
            EXPECT_EQ(d.LastEdt->text(), "Smith");
            EXPECT_EQ(d.WorkEdt->text(), "ann@work.org");
            d.HomeEdt->setText("ann@home.org");
            d.OrgEdt->setText("Acme");
            d.OkBtnClick();
            return d.result();
        });
        form->Panel->EditBtn->click();
        // Cancel changes nothing.
        Select('S');
        entryAnswers.push_back([&](TAddEdit& d) {
            d.LastEdt->setText("Other");
            return int(QDialog::Rejected);
        });
        // The cancelled edit changed only the dialog's edit, so the book still matches the first
        // edit.
        form->Panel->EditBtn->click();
        EXPECT_EQ(Book(), (Strings{"Cole,Bob,bob@cole.org,,,", "Smith,Ann,ann@home.org,ann@work.org,annie,Acme"}));

        Select('C');
        form->Panel->DeleteBtn->click();
        EXPECT_EQ(Book(), (Strings{"Smith,Ann,ann@home.org,ann@work.org,annie,Acme"}));
        // Nothing selected: Edit and Erase do nothing.
        Viewer()->SetSelectedTab(26);
        form->Panel->EditBtn->click();
        form->Panel->DeleteBtn->click();
        return int(QDialog::Accepted);
    });
    // Three entry dialogs ran: the Add, the Edit that was saved, and the Edit that was cancelled.
    EXPECT_EQ(editCaptions, (Strings{"Add entry to address book", "Edit entry", "Edit entry"}));
    EXPECT_EQ(boxes, (Strings{"Input Error: You must specify either a home or work e-mail address.",
                              "Input Error: The work e-mail address " + kLongAddress +
                                  " is 64 bytes long; the address book holds addresses of at most 60 bytes."}));
    // In this selection dialog the erase button reads Erase; in the address book window the
    // command test expects Delete.
    EXPECT_EQ(form->Panel->DeleteBtn->text(), "Erase");
    // The book goes to its file.
    book.reset();
    TAddressBook again;
    again.SetDirectory(ProgramDir());
    EXPECT_EQ(again.NumEntries(), 1);
}

TEST_F(AddressWindowsTest, EachChangeIsInTheFileAtOnceSoAKillLaterLosesNone)
{
    OpenBook({BookEntry("Bob", "Cole", "bob@cole.org")});
    // onDisk opens a second book on the same directory, so it counts what the file holds rather
    // than what the first book has in memory.
    const auto onDisk = [&] {
        TAddressBook other;
        other.SetDirectory(ProgramDir());
        return other.NumEntries();
    };
    RunForm([&] {
        AddAnnSmith();
        EXPECT_EQ(onDisk(), 2) << "added";
        Select('C');
        form->Panel->DeleteBtn->click();
        EXPECT_EQ(onDisk(), 1) << "erased";
        return int(QDialog::Accepted);
    });
}

TEST_F(AddressWindowsTest, AFullBookSaysSoAndAddsNothing)
{
    OpenBook({});
    // The book is filled to kMaxAddressBookEntries directly, without the dialog, before the form
    // is shown.
    for (std::int32_t i = 0; i < kMaxAddressBookEntries; ++i)
        book->AddEntry(BookEntry("A", "B", "a@b"));
    RunForm([&] {
        AddAnnSmith();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(book->NumEntries(), kMaxAddressBookEntries);
    ASSERT_EQ(boxes.size(), 1u);
    // The full-book message is looked for inside the box text instead of being compared whole.
    EXPECT_NE(boxes[0].find("Address Book Add: Address Book Full - Index out of range"), std::string::npos);
}

TEST_F(AddressWindowsTest, ListsTakeTheSelectedEntryByButtonAndByDropOnceEach)
{
    OpenBook({BookEntry("Ann", "Smith", "ann@home.org", "ann@work.org"), BookEntry("Bob", "Cole", "bob@cole.org"),
              BookEntry("Cy", "Nomail", "")});
    RunForm([&] {
        // Tag 2 is the cc list. Its first entry differs only in case from an address of the entry
        // selected later, and that later add takes it out of cc.
        form->SetEntries(2, {"ANN@HOME.ORG|ann smith", "x@y.z"});
        // No row is selected yet, so To adds nothing.
        form->ToBtn->click();
        EXPECT_EQ(form->Entries(1), Strings{}) << "no entry selected";
        Select('S');
        form->ToBtn->click();
        // The entry adds both its home and its work address, and the second press adds no
        // duplicates, so the result is two rows.
        form->ToBtn->click();
        EXPECT_EQ(form->Entries(1), (Strings{"ann@home.org|Ann Smith", "ann@work.org|Ann Smith"}));
        EXPECT_EQ(form->Entries(2), Strings{"x@y.z"}) << "the address left the cc list";
        // The entry on tab N has an empty address, so cc gets nothing from it.
        Select('N');
        form->ccBtn->click();
        EXPECT_EQ(form->Entries(2), Strings{"x@y.z"}) << "an entry without an address adds nothing";

        // A row of the address list dropped onto Bcc moves its items there.
        Select('S');
        // MakeData wraps the address list as the drag source, which is what a drag from that list
        // carries.
        std::unique_ptr<QMimeData> rows(InProcessDrag::MakeData(Viewer()->List()));
        bool accepted = false;
        // The drop puts the entry's addresses in Bcc and removes them from To, where the buttons
        // had placed them.
        Drop(form->BccList, rows.get(), &accepted);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(form->Entries(3), (Strings{"ann@home.org|Ann Smith", "ann@work.org|Ann Smith"}));
        EXPECT_EQ(form->Entries(1), Strings{});
        // Drags of other widgets are welcome but add nothing; other programs' are refused.
        Select('C');
        QLabel label;
        // Data from another widget in this process passes the drag enter but adds nothing.
        std::unique_ptr<QMimeData> other(InProcessDrag::MakeData(&label));
        Drop(form->ToList, other.get());
        QMimeData foreign;
        foreign.setText("bob@cole.org");
        // Plain text with no in-process source is refused.
        Drop(form->ToList, &foreign, &accepted);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(form->Entries(1), Strings{});
        // The Bcc button still works after the refused drops and appends the selected entry.
        form->BccBtn->click();
        EXPECT_EQ(form->Entries(3).back(), "bob@cole.org|Bob Cole");

        // "<<" takes the focused entry out; none focused does nothing.
        form->BccList->setCurrentRow(0);
        // Remove takes only the current row, so row 0 of Bcc goes.
        form->BccRemoveBtn->click();
        EXPECT_EQ(form->Entries(3), (Strings{"ann@work.org|Ann Smith", "bob@cole.org|Bob Cole"}));
        form->ToRemoveBtn->click();
        form->ccList->setCurrentRow(-1);
        // To is empty and cc has no current row, so both removes leave their lists as they were.
        form->ccRemoveBtn->click();
        EXPECT_EQ(form->Entries(2), Strings{"x@y.z"});
        return int(QDialog::Accepted);
    });
}

TEST_F(AddressWindowsTest, ANameWithALineBreakGivesACleanListEntry)
{
    // The first name and the address contain CR LF, with header-like text after the break.
    OpenBook({BookEntry("Ann\r\nBcc: spy@evil.org", "Smith", "ann@home.org\r\n")});
    RunForm([&] {
        Select('S');
        form->ToBtn->click();
        return int(QDialog::Accepted);
    });
    // The CR and LF are removed from both fields, so the extra text stays joined into the name on
    // one line.
    EXPECT_EQ(form->Entries(1), Strings{"ann@home.org|AnnBcc: spy@evil.org Smith"});
}

TEST_F(AddressWindowsTest, ALongListEntryCanBeReadToItsEnd)
{
    OpenBook({BookEntry("Bartholomew", "Featherstonehaugh-Montgomery",
                        "bartholomew.featherstonehaugh@a-very-long-domain.example.org"),
              BookEntry("Al", "Fox", "al@x.org")});
    const std::string longEntry =
        "bartholomew.featherstonehaugh@a-very-long-domain.example.org|Bartholomew Featherstonehaugh-Montgomery";
    // Tags 1 to 3 are To, cc and Bcc; each gets a short entry at row 0 and the long one at row 1.
    for (int tag = 1; tag <= 3; ++tag)
        form->SetEntries(tag, {"al@x.org|Al Li", longEntry});
    form->show();
    // The form is shown and events are processed, so rows and scroll ranges are laid out before
    // they are measured.
    QApplication::processEvents();
    for (QListWidget* list : {form->ToList, form->ccList, form->BccList}) {
        // RowText gives the shown form of a stored entry; its width is how far the row must be
        // able to scroll.
        const QString text = QString::fromStdString(RecipientLists::RowText(longEntry));
        const QFontMetrics metrics(list->font());
        QListWidgetItem* item = list->item(1);
        EXPECT_GE(list->visualItemRect(item).height(), metrics.height()) << "a row as high as its face";
        // Scrolled to its end, the whole of the text has been in view.
        EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(), metrics.horizontalAdvance(text))
            << list->objectName().toStdString();
        EXPECT_EQ(item->toolTip(), text);
    }
    // The book's own list, in both views.
    Select('F');
    QListWidget* entries = Viewer()->List();
    QFont bold = Viewer()->Font();
    bold.setBold(true);
    const QFontMetrics regular(Viewer()->Font()), strong(bold);
    const QString address = "bartholomew.featherstonehaugh@a-very-long-domain.example.org";
    // The expanded view draws the label in bold and the address in the regular font, so both fonts
    // count toward its width. The compact view uses the regular font for last name, first name and
    // address.
    const int expanded = strong.horizontalAdvance("Address: ") + regular.horizontalAdvance(address);
    const int compact = regular.horizontalAdvance("Featherstonehaugh-Montgomery, Bartholomew (" + address + ")");
    for (const auto& [view, width] : {std::pair{abvExpanded, expanded}, std::pair{abvCompact, compact}}) {
        Viewer()->SetView(view);
        QApplication::processEvents();
        EXPECT_GE(entries->horizontalScrollBar()->maximum() + entries->viewport()->width(), width)
            << (view == abvCompact ? "compact" : "expanded");
    }
}

TEST_F(AddressWindowsTest, ListsAreSavedAndLoadedAsRecipientListFiles)
{
    OpenBook({});
    const std::string path = Dir() + "friends.rcp";
    RunForm([&] {
        form->SetEntries(1, {"ann@home.org|Ann Smith", "b@c.d"});
        chosenFile = path;
        form->SaveToBtn->click();
        // Saving writes each entry on its own line, ending in CR LF, including the last one.
        EXPECT_EQ(ReadFile(path), "ann@home.org|Ann Smith\r\nb@c.d\r\n");
        // The loaded file mixes CR LF, LF and a lone CR, and also has a blank line, a tab inside
        // an address and a duplicate that differs only in case. The result keeps the blank line,
        // removes the tab and drops ONE@X because one@x came first.
        WriteFile(path, "one@x\r\n\r\ntwo@\tx\rONE@X\nlast@x");
        form->LoadBccBtn->click();
        EXPECT_EQ(form->Entries(3), (Strings{"one@x", "", "two@x", "last@x"}));
        // A file that cannot be read: the error box says so and the list stays.
        chosenFile = Dir() + "missing.rcp";
        form->LoadBccBtn->click();
        EXPECT_EQ(form->Entries(3).size(), 4u);
        EXPECT_EQ(boxes.size(), 1u);
        // With no file chosen, saving and loading cc do nothing, but their dialogs were still
        // shown, and the captions below count them.
        chosenFile.clear();
        form->SaveccBtn->click();
        form->LoadccBtn->click();
        return int(QDialog::Accepted);
    });
    // Every file dialog offered the same filter for rcp files and all files.
    const std::string filter = " Recipient list|*.rcp|All Files|*.*";
    EXPECT_EQ(fileCaptions, (Strings{"Save Recipient List" + filter, "Load Bcc List" + filter, "Load Bcc List" + filter,
                                     "Save cc List" + filter, "Load cc List" + filter}));
}

TEST_F(AddressWindowsTest, TheViewAndSortOrderAreReadOnShowAndWrittenAfterOkAndCancel)
{
    OpenBook({BookEntry("Ann", "Smith", "ann@home.org")});
    // Nothing stored: expanded, by last name, tab A; written back as they are.
    RunForm([&] {
        EXPECT_EQ(Viewer()->View(), abvExpanded);
        EXPECT_TRUE(form->Panel->ExpandedBtn->isChecked());
        EXPECT_EQ(Viewer()->SortOrder(), absLastName);
        EXPECT_EQ(Viewer()->SelectedTab(), 1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(Setting("ViewOption", -1), 1);
    EXPECT_EQ(Setting("ViewerSortOrder", -1), 0);
    EXPECT_EQ(Setting("SelectedTab", -1), 1);

    {
        // The next showings should start in compact view (0), e-mail order (2) and tab 1.
        TWinRegistry reg(ClientContext::SettingsKey());
        reg.WriteInteger("AddressBook", "ViewOption", 0);
        reg.WriteInteger("AddressBook", "ViewerSortOrder", 2);
        reg.WriteInteger("AddressBook", "SelectedTab", 1);
    }
    struct Close {
        const char* name;
        int result;
    };
    // OK and cancel must both write the changed view, order and tab. After each pass the view and
    // order are set back to compact and e-mail order, so the next pass starts the same way.
    for (const Close c : {Close{"ok", QDialog::Accepted}, Close{"cancel", QDialog::Rejected}}) {
        form = std::make_unique<TAddressForm>(context, nullptr);
        RunForm([&] {
            EXPECT_EQ(Viewer()->View(), abvCompact) << c.name;
            EXPECT_TRUE(form->Panel->CompactBtn->isChecked()) << c.name;
            EXPECT_EQ(form->Panel->SortLB->currentText(), "Address") << c.name;
            EXPECT_EQ(Viewer()->SortOrder(), absEMail) << c.name;
            form->Panel->ExpandedBtn->click();
            form->Panel->SortLB->setCurrentIndex(1);
            // SortLBClick is called after the index is set, as a click on the box would do, and
            // the order becomes 1.
            form->Panel->SortLBClick();
            Viewer()->SetSelectedTab(19);
            return c.result;
        });
        EXPECT_EQ(Setting("ViewOption", -1), 1) << c.name;
        EXPECT_EQ(Setting("ViewerSortOrder", -1), 1) << c.name;
        EXPECT_EQ(Setting("SelectedTab", -1), 19) << c.name;
        TWinRegistry reg(ClientContext::SettingsKey());
        reg.WriteInteger("AddressBook", "ViewOption", 0);
        reg.WriteInteger("AddressBook", "ViewerSortOrder", 2);
    }
    // The position is kept under its own key.
    form.reset();
    std::vector<std::string> keys;
    TWinRegistry(ClientContext::SettingsKey()).ReadSection("Positions", keys);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "AddressForm"), keys.end());
}

namespace {
// Runs the full main window with a seeded user and the client windows registered. Message boxes
// answer OK; a modal dialog named Flash returns 1 and every other modal dialog is rejected.
class AddressBookCommandTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        ModalRunner::SetHook([](QDialog* d) { return d->objectName() == "Flash" ? 1 : int(QDialog::Rejected); });
        SeedUser();
        RegisterClientWindows();
        ShowMainWindow();
    }
    // Collects the main window's children of address book kind, in the order Children returns
    // them.
    std::vector<TChildForm*> AddressBooks() const
    {
        std::vector<TChildForm*> out;
        for (TChildForm* c : window->Children())
            if (c->Kind() == TChildKind::AddressBook)
                out.push_back(c);
        return out;
    }
};
} // namespace

TEST_F(AddressBookCommandTest, TheCommandOpensRaisesAndClosesTheOneAddressBookWindow)
{
    QAction* item = window->MenuItem("AddressBook1");
    QToolButton* button = window->Button("AddressBookBtn");
    ASSERT_TRUE(item && button);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(item->statusTip(), " Edit the address book");

    // The entry goes into AddressBook2, the book the opened window is checked to show below.
    window->AddressBook2->AddEntry(BookEntry("Ann", "Smith", "ann@home.org"));
    item->trigger();
    Settle();
    ASSERT_EQ(AddressBooks().size(), 1u);
    auto* first = qobject_cast<TAddressBookForm*>(AddressBooks()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "Address Book");
    EXPECT_EQ(window->ActiveChild(), first);
    EXPECT_EQ(first->Panel->AddressBookViewer->AddressBook(), window->AddressBook2);
    EXPECT_EQ(first->Panel->DeleteBtn->text(), "Delete");

    // Another child in front: the command brings the same window back.
    window->OpenMailboxWindow(1);
    Settle();
    first->parentWidget()->showMinimized();
    for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
        if (sub->widget() != first)
            window->MdiArea()->setActiveSubWindow(sub);
    ASSERT_NE(window->ActiveChild(), first);
    button->click();
    Settle();
    EXPECT_EQ(AddressBooks(), std::vector<TChildForm*>{first});
    EXPECT_EQ(window->ActiveChild(), first);
    EXPECT_FALSE(first->parentWidget()->isMinimized());
    // Active: the command closes it; once more opens a new one.
    item->trigger();
    Settle();
    EXPECT_TRUE(AddressBooks().empty());
    item->trigger();
    Settle();
    EXPECT_EQ(AddressBooks().size(), 1u);

    // A filter run keeps every command away.
    ClientContext::SetBusy(true);
    item->trigger();
    ClientContext::SetBusy(false);
    Settle();
    EXPECT_EQ(AddressBooks().size(), 1u);
}

TEST_F(AddressBookCommandTest, AMailCheckClosesTheAddressBookWindowFirst)
{
    window->AddressBook1Click();
    Settle();
    ASSERT_EQ(AddressBooks().size(), 1u);
    // The mail check closes the address book window, and its position is then found under
    // Positions as AddressBook.
    window->CheckMail2Click();
    Settle();
    EXPECT_TRUE(AddressBooks().empty());
    std::vector<std::string> keys;
    TWinRegistry(ClientContext::SettingsKey()).ReadSection("Positions", keys);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "AddressBook"), keys.end());
}
