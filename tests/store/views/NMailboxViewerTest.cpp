// The message list against a real store in a scratch folder.

#include "FakeMessageWindow.h"
#include "tests/store/MailboxTestSupport.h"

#include "platform/AppError.h"
#include "platform/gui/ProgramEnd.h"
#include "store/views/InProcessDrag.h"
#include "store/views/MessageDropTarget.h"
#include "store/views/NMailboxViewer.h"
#include "store/StoreLimits.h"
#include "store/views/TMBCustomListBox.h"
#include "store/views/TMBHeader.h"
#include "tests/controls/MouseSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {
// Drives the message-list view against a real mailbox store in a scratch folder, through a fixture
// that appends messages, binds the viewer and reads back row order, subjects and selection.
// Messages are written through the store, and the viewer learns of them through its notices or by
// reloading, so each test fills the store, binds, then acts on the viewer or the store and checks
// the rows. Message windows are fakes that log their calls into a journal. Mailbox numbers count
// from 1, so the fifth configured mailbox, "work", is number 5 and row kWork - 1 of a mailbox
// manager list.
constexpr int kWork = 5;
// Mailbox 3 is the third configured mailbox, the trash can, and is a move and drop target.
constexpr int kTrash = 3;

// Values Add writes into one new message; flag 'U' is unread.
struct Message {
    std::string from, subject;
    char flag = 'U';
    // Number of 30-character text lines, which sets the message size that the size column sorts
    // by.
    int lines = 1;
    // Written to both the attachment start and end; a nonzero value makes the row draw the
    // attachment icon.
    std::int32_t attach = 0;
};

class ViewerTest : public MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        viewer = std::make_unique<NMailboxViewer>();
        // Counts every OnChange the viewer raises, so tests can check how many reloads or
        // structural changes one action caused.
        viewer->OnChange = [this](QObject*) { ++changes; };
    }
    void TearDown() override
    {
        // The viewer is released before the base fixture's teardown runs.
        viewer.reset();
        MailboxTest::TearDown();
    }

    void Add(std::int32_t mailbox, const Message& m)
    {
        // The current mailbox is set on every call because other steps, such as Fill(1, ...),
        // leave another one current.
        box->SetCurrentMailBoxNumber(mailbox);
        box->Msg_Text.assign(std::size_t(m.lines), std::string(30, 'x'));
        box->Msg_From = m.from;
        box->Msg_To = "me@here";
        box->Msg_Subject = m.subject;
        // Every message gets the same date, so sorting on the date column leaves arrival order.
        box->Msg_Date = "Tue, 15 Dec 2026";
        box->Msg_Flag = m.flag;
        box->Msg_AttachStart = box->Msg_AttachEnd = m.attach;
        box->AppendMessage();
    }
    // Messages 1..count in mailbox with subjects "s1".."sN".
    void Fill(std::int32_t mailbox, int count, char flag = 'U')
    {
        for (int i = 1; i <= count; ++i)
            Add(mailbox, {"a@b", "s" + std::to_string(i), flag});
    }
    // Binding loads the rows, which raises OnChange even for an empty mailbox.
    void Bind(std::int32_t mailbox)
    {
        viewer->SetMailbox(box.get());
        viewer->SetMailboxNumber(mailbox);
    }
    // Message numbers in display order, so sorting and newest-on-top show up as a permutation.
    std::vector<std::int32_t> Rows() const
    {
        std::vector<std::int32_t> rows;
        for (int r = 0; r < viewer->RowCount(); ++r)
            rows.push_back(viewer->MessageNumberAt(r));
        return rows;
    }
    std::vector<std::string> Subjects() const
    {
        std::vector<std::string> s;
        for (int r = 0; r < viewer->RowCount(); ++r)
            s.push_back(viewer->SummaryAtRow(r)->Subject);
        return s;
    }
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int r = 0; r < viewer->RowCount(); ++r)
            if (viewer->IsRowSelected(r))
                rows.push_back(r);
        return rows;
    }
    // Clears first, so Select({}) leaves nothing selected.
    void Select(std::initializer_list<int> rows)
    {
        auto* sel = viewer->List()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(viewer->List()->model()->index(r, 0), QItemSelectionModel::Select);
    }
    // Switches the viewer to one window per opened message; each fake gets Id 1, 2, ... in
    // creation order and logs into journal as "#Id ...".
    void MultiWindow()
    {
        viewer->SetMessageFormClass([this](QWidget*) {
            auto* w = new FakeMessageWindow(&journal);
            w->Id = ++made;
            windows.push_back(w);
            return w;
        });
    }

    std::unique_ptr<NMailboxViewer> viewer;
    int changes = 0;
    std::vector<std::string> journal;
    // QPointer turns null once a window is destroyed, which is how the tests see a window closed.
    std::vector<QPointer<FakeMessageWindow>> windows;
    int made = 0;
};

TEST_F(ViewerTest, EmptyMailboxShowsNoRowsAndReportsTheReload)
{
    Bind(kWork);
    // Both the viewer's rows and the list widget's own count are checked, as they are kept apart.
    EXPECT_EQ(viewer->RowCount(), 0);
    EXPECT_EQ(viewer->List()->Count(), 0);
    EXPECT_GE(changes, 1);
}

TEST_F(ViewerTest, ReloadBuildsRowsInArrivalOrderOrNewestOnTop)
{
    Fill(kWork, 3);
    Bind(kWork);
    // Messages 1, 2, 3 show in arrival order until newest-on-top is turned on.
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(viewer->List()->Count(), 3);
    viewer->SetNewMessageTop(true);
    // Setting the option reorders at once without a reload, and a reload afterwards keeps the same
    // order.
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{3, 2, 1}));
    viewer->ReloadList();
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{3, 2, 1}));
}

TEST_F(ViewerTest, SenderIsCutToItsWidthAtACharacterBoundary)
{
    // The sender is 59 single-byte letters, then a character made of more than one byte, then more
    // text; only the 59 letters remain, so the cut never splits that character.
    Add(kWork, {std::string(59, 'f') + "\xc3\xa9" + "tail", "s"});
    Bind(kWork);
    const TMessageSummary* s = viewer->SummaryAtRow(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->From, std::string(59, 'f'));
}

// Selecting and reading happen with nothing in between: an event queued to
// select another mailbox must not run inside the reload.
TEST_F(ViewerTest, ReloadRunsNoPendingEvents)
{
    // Mailbox kWork has 2 messages and mailbox 1 has 4; were the queued switch to mailbox 1 to run
    // during the reload, the count could come out as 4 instead of 2.
    Fill(kWork, 2);
    Fill(1, 4);
    Bind(kWork);
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            ran = true;
            box->SetCurrentMailBoxNumber(1);
        },
        Qt::QueuedConnection);
    viewer->ReloadList();
    EXPECT_FALSE(ran);
    EXPECT_EQ(viewer->RowCount(), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

// The text is size / 1024 + 1, computed as unsigned: 1023 gives 1, 1024 gives 2, and -1 read as
// 4294967295 gives 4194303 + 1 = 4194304.
TEST(SizeText, CountsKibibytesBegun)
{
    const struct {
        const char* name;
        std::int32_t size;
        const char* text;
    } rows[] = {
        {"empty", 0, "1"},         {"just-under-1k", 1023, "1"},
        {"exactly-1k", 1024, "2"}, {"just-under-2k", 2047, "2"},
        {"exactly-2k", 2048, "3"}, {"negative-is-unsigned", -1, "4194304"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TMBCustomListBox::SizeText(row.size), row.text) << row.name;
}

// A solid 16 by 16 pixmap, so any pixel inside the icon's place reads back its colour.
QPixmap Solid(QColor c)
{
    QPixmap p(16, 16);
    p.fill(c);
    return p;
}

// Paints row 0 of the list and reports the colours at the status and attachment places.
std::pair<QColor, QColor> IconColours(NMailboxViewer& v, int row = 0)
{
    // A white background makes a place where no icon is drawn read as white.
    QImage image(300, v.ItemHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    v.List()->DrawItem(p, row, QRect(0, 0, 300, v.ItemHeight()), false);
    p.end();
    // Pixel (8, 4) lies in the status icon and (26, 4) in the attachment icon.
    return {image.pixelColor(8, 4), image.pixelColor(26, 4)};
}

TEST_F(ViewerTest, StatusAndAttachmentIconsFollowTheFlag)
{
    const struct {
        const char* name;
        char flag;
        bool attachment;
        QColor status;
    } rows[] = {
        {"unread", 'U', false, Qt::red},
        {"unread-lower-case", 'u', false, Qt::red},
        {"read", 'V', true, Qt::green},
        {"replied", 'R', false, Qt::blue},
        {"queued", 'Q', true, Qt::yellow},
        {"blank-reads-as-unread", ' ', false, Qt::red},
        {"nul-reads-as-unread", '\0', false, Qt::red},
        {"unknown-letter-no-icon", 'X', false, Qt::white},
    };
    viewer->SetUnreadBitmap(Solid(Qt::red));
    viewer->SetReadBitmap(Solid(Qt::green));
    viewer->SetRepliedBitmap(Solid(Qt::blue));
    viewer->SetQueuedBitmap(Solid(Qt::yellow));
    viewer->SetAttachmentBitmap(Solid(Qt::magenta));
    // The row colour is white too, so "no icon" and "white background" give the same pixel.
    viewer->SetColor(Qt::white);
    for (const auto& row : rows) {
        // Each case empties the mailbox and binds again, so row 0 is always the message just added
        // with that case's flag.
        box->EmptyMailBox(kWork);
        Add(kWork, {"a@b", "s", row.flag, 1, row.attachment ? 7 : 0});
        Bind(kWork);
        const auto [status, attachment] = IconColours(*viewer);
        EXPECT_EQ(status, row.status) << row.name;
        EXPECT_EQ(attachment, row.attachment ? QColor(Qt::magenta) : QColor(Qt::white)) << row.name;
    }
}

TEST_F(ViewerTest, RowAddedWithBlankFlagDrawsNoIconUntilReload)
{
    viewer->SetUnreadBitmap(Solid(Qt::red));
    viewer->SetColor(Qt::white);
    Bind(kWork);
    // The blank-flag row arrives through the store's notice rather than a reload, and it paints no
    // status icon until ReloadList; after the reload a blank reads as unread, as in the table
    // above.
    Add(kWork, {"a@b", "s", ' '});
    ASSERT_EQ(viewer->RowCount(), 1);
    EXPECT_EQ(IconColours(*viewer).first, QColor(Qt::white));
    viewer->ReloadList();
    EXPECT_EQ(IconColours(*viewer).first, QColor(Qt::red));
}

TEST_F(ViewerTest, StaleRowPaintsBlank)
{
    viewer->SetUnreadBitmap(Solid(Qt::red));
    viewer->SetColor(Qt::white);
    Fill(kWork, 1);
    Bind(kWork);
    // Rows 5 and -1 lie outside the single row, and drawing them leaves the background untouched.
    EXPECT_EQ(IconColours(*viewer, 5).first, QColor(Qt::white));
    EXPECT_EQ(IconColours(*viewer, -1).first, QColor(Qt::white));
    QImage whole(viewer->size(), QImage::Format_RGB32);
    // No expectation follows: rendering the whole widget has to complete through the list's own
    // paint path.
    viewer->render(&whole); // every row through the list's own painting
}

// Sorting: five messages whose keys disagree between columns.
class SortTest : public ViewerTest {
protected:
    // Keys per message: status V U R U Q, senders carol, Alice, bob, alice, dave, line counts 3 1
    // 5 2 4 and subjects beta, Alpha, delta, Gamma, alpha.
    void SetUp() override
    {
        ViewerTest::SetUp();
        Add(kWork, {"carol@x", "beta", 'V', 3});
        Add(kWork, {"Alice@x", "Alpha", 'U', 1});
        Add(kWork, {"bob@x", "delta", 'R', 5});
        Add(kWork, {"alice@x", "Gamma", 'U', 2});
        Add(kWork, {"dave@x", "alpha", 'Q', 4});
        Bind(kWork);
        // The viewer is shown at a fixed size so the header has laid-out sections for the
        // simulated clicks.
        viewer->resize(400, 200);
        viewer->show();
    }
    // Press and release the button inside section k (1-based).
    void ClickSection(int k, Qt::MouseButton button)
    {
        TMBHeader* h = viewer->Header();
        // Header sections count from 0, so column k is section k - 1; the click lands at the
        // section's centre.
        const QPoint at(h->sectionViewportPosition(k - 1) + h->sectionSize(k - 1) / 2, h->height() / 2);
        Press(h->viewport(), at, button);
        Release(h->viewport(), at, button);
    }
};

TEST_F(SortTest, MouseButtonsOnColumnsOrderTheRows)
{
    const struct {
        const char* name;
        int column;
        Qt::MouseButton button;
        std::vector<std::int32_t> rows;
    } rows[] = {
        {"status-ascending-ties-keep-display-order", 1, Qt::LeftButton, {5, 3, 2, 4, 1}},
        {"status-descending", 1, Qt::RightButton, {1, 2, 4, 3, 5}}, // V U U R Q
        {"from-ascending-ignores-case", 2, Qt::LeftButton, {2, 4, 3, 1, 5}},
        {"from-descending-ties-keep-display-order", 2, Qt::RightButton, {5, 1, 3, 2, 4}},
        {"date-is-arrival-order", 3, Qt::LeftButton, {1, 2, 3, 4, 5}},
        {"date-descending", 3, Qt::RightButton, {5, 4, 3, 2, 1}},
        {"size-ascending", 4, Qt::LeftButton, {2, 4, 1, 5, 3}},
        {"size-descending", 4, Qt::RightButton, {3, 5, 1, 4, 2}},
        {"subject-ascending-ignores-case", 5, Qt::LeftButton, {2, 5, 1, 3, 4}},
        {"subject-descending", 5, Qt::RightButton, {4, 3, 1, 2, 5}},
    };
    for (const auto& row : rows) {
        // Each case starts from arrival order 1..5, since ties keep the display order the sort
        // found.
        viewer->SetNewMessageTop(false); // back to arrival order
        ClickSection(row.column, row.button);
        EXPECT_EQ(Rows(), row.rows) << row.name;
    }
}

// Status ascending ranks Q R U V; from display 5 4 3 2 1 that gives Q5 R3 U4 U2 V1, with the tied
// unread messages 4 and 2 kept in display order.
TEST_F(SortTest, EqualKeysKeepTheirCurrentDisplayOrder)
{
    viewer->SetNewMessageTop(true); // 5 4 3 2 1
    ClickSection(1, Qt::LeftButton);
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{5, 3, 4, 2, 1}));
    // Sorting descending from 5 3 4 2 1 gives V1, then U4 and U2 still in their current order,
    // then R3 and Q5.
    ClickSection(1, Qt::RightButton);
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 4, 2, 3, 5}));
}

TEST_F(SortTest, MiddleButtonAndMovedPressReorderNothing)
{
    viewer->SetNewMessageTop(true);
    // The middle button is neither ascending nor descending and leaves the order alone.
    ClickSection(5, Qt::MiddleButton);
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
    TMBHeader* h = viewer->Header();
    // The last pixel of section 1, the From column, where a press and drag resizes the column
    // rather than sorting.
    const int border = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    Press(h->viewport(), QPoint(border, 5));
    MoveHeld(h->viewport(), QPoint(border + 20, 5));
    Release(h->viewport(), QPoint(border + 20, 5));
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
}

TEST_F(SortTest, SelectionStaysOnRowPositions)
{
    // The selection marks row positions 0 and 3, and they stay there after the rows under them are
    // reordered.
    Select({0, 3});
    ClickSection(5, Qt::LeftButton);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 3}));
}

TEST_F(SortTest, ColumnsKeepTheirMinimumWidth)
{
    // A column's floor is its title's text width plus 4 pixels.
    const int minimum = QFontMetrics(viewer->Font()).horizontalAdvance("From") + 4;
    // Zero is raised to the floor.
    viewer->SetColumnWidth(2, 0);
    EXPECT_EQ(viewer->GetColumnWidth(2), minimum);
    // A resize through the header is held to the same floor.
    viewer->Header()->resizeSection(1, 1);
    EXPECT_EQ(viewer->GetColumnWidth(2), minimum);
    viewer->SetColumnWidth(2, 80);
    EXPECT_EQ(viewer->GetColumnWidth(2), 80);
    // GetColumnWidth counts columns from 1 while the list's ColumnWidths counts from 0, so column
    // 2 is entry 1.
    EXPECT_EQ(viewer->List()->ColumnWidths[1], 80);
}

TEST_F(ViewerTest, FromAndDateShowANameAndADateInEveryWidthUntilTheyAreSized)
{
    const QFontMetrics fm(viewer->Font());
    const auto shows = [&](int column, const char* text) {
        // A column shows a text when it is at least the text's width plus 4 pixels.
        return viewer->GetColumnWidth(column) >= fm.horizontalAdvance(QString::fromUtf8(text)) + 4;
    };
    viewer->show();
    // At each of these window widths the automatic layout has to leave From wide enough for a name
    // and Date wide enough for a date.
    for (int width : {435, 700, 1200}) {
        SCOPED_TRACE(width);
        viewer->resize(width, 200);
        EXPECT_TRUE(shows(2, "J\xc3\xb6rg Isenberg"));
        EXPECT_TRUE(shows(3, "Wed, 16 Dec 2026"));
        EXPECT_EQ(viewer->List()->ColumnWidths[1], viewer->GetColumnWidth(2));
        EXPECT_EQ(viewer->List()->ColumnWidths[2], viewer->GetColumnWidth(3));
        // The subject keeps the largest share.
        EXPECT_GT(viewer->GetColumnWidth(5), viewer->GetColumnWidth(2));
    }
    // The last width tried, 1200, also leaves room for the date with its time.
    EXPECT_TRUE(shows(3, "Wed, 16 Dec 2026 18:06:09"));

    // A width the user gave, or one stored, stays whatever the window's size.
    viewer->Header()->resizeSection(1, 90);
    // After the user sets the From column to 90, a later window resize keeps it.
    viewer->resize(800, 200);
    EXPECT_EQ(viewer->GetColumnWidth(2), 90);
    // A width set before the list is first shown counts as stored and is kept when the list is
    // sized and shown.
    NMailboxViewer stored;
    stored.SetColumnWidth(3, 70);
    stored.resize(900, 200);
    stored.show();
    EXPECT_EQ(stored.GetColumnWidth(3), 70);
}

// Notifications

TEST_F(ViewerTest, AddedMessageIsTheLastRowUntilNewMessageTopIsWrittenAgain)
{
    Fill(kWork, 2);
    // With newest on top the display is 2, 1 before the new message arrives.
    viewer->SetNewMessageTop(true);
    Bind(kWork);
    Select({1});
    const int before = changes;
    Add(kWork, {"a@b", "new"});
    // The appended message goes to the bottom even with newest-on-top on, the selected row stays
    // at position 1, and the append raises exactly one change.
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{2, 1, 3}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
    EXPECT_EQ(changes, before + 1);
    // Writing the option again, even with the same value, reorders into 3, 2, 1.
    viewer->SetNewMessageTop(true);
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{3, 2, 1}));
}

TEST_F(ViewerTest, RowsFollowAppendsOfThisStoreAndOfAnother)
{
    Fill(kWork, 2);
    Bind(kWork);
    Add(kWork, {"a@b", "s3"});
    Add(kWork, {"a@b", "s4"});
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
    // Another writer's message arrives between two of ours: the next notice
    // is out of step and the list reads the mailbox again.
    AppendAsAnotherWriter(kWork, {"x"}, "theirs");
    Add(kWork, {"a@b", "s5"});
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s1", "s2", "s3", "s4", "theirs", "s5"}));
    // The other writer's message is number 5, and ours after it became number 6.
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    // A move of several rows leaves the rest in their order.
    Select({0, 2, 4});
    // Rows 0, 2 and 4 are s1, s3 and theirs; after the move the rest are renumbered 1 to 3.
    viewer->MoveSelectedMessages(1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s2", "s4", "s5"}));
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 2, 3}));
}

// The selection follows its messages: deleting an earlier message must not
// shift the marks onto messages the user never chose.
TEST_F(ViewerTest, DeletionKeepsTheSelectionOnItsMessages)
{
    Fill(kWork, 5);
    Bind(kWork);
    Select({1, 3}); // s2 and s4
    // Focus on row 3, message s4.
    viewer->SetItemIndex(3);
    box->SetCurrentMailBoxNumber(kWork);
    // Deletion is done through the store, so the viewer learns of it only through the store's
    // notice.
    box->SetMsg_Number(1);
    box->DeleteMessage();
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s2", "s3", "s4", "s5"}));
    // s2 and s4 stay selected, now at rows 0 and 2, and the focus follows s4 from row 3 to row 2.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(viewer->ItemIndex(), 2);
    EXPECT_EQ(viewer->List()->Count(), 4);
}

TEST_F(ViewerTest, DeletionAfterSortRemovesTheRightRow)
{
    Fill(kWork, 4);
    Bind(kWork);
    // Subject descending puts messages 4, 3, 2, 1 on rows 0 to 3.
    viewer->SortRows(5, Qt::RightButton); // s4 s3 s2 s1
    Select({0, 3});                       // s4 and s1
    box->SetCurrentMailBoxNumber(kWork);
    // Message 2 is s2, on row 2 of the sorted list.
    box->SetMsg_Number(2);
    box->DeleteMessage();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s4", "s3", "s1"}));
    // s4 drops from number 4 to 3 and s3 from 3 to 2, while s1 keeps number 1.
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{3, 2, 1}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
}

TEST_F(ViewerTest, FlagChangeRepaintsWithoutChangeEvent)
{
    Fill(kWork, 2);
    Bind(kWork);
    const int before = changes;
    box->SetCurrentMailBoxNumber(kWork);
    box->SetMsg_Number(2);
    // The flag change lands on row 1, message 2, and updates the row's summary without raising
    // OnChange.
    box->SetMessageFlag('R');
    EXPECT_EQ(viewer->SummaryAtRow(1)->Flag, 'R');
    EXPECT_EQ(viewer->SummaryAtRow(0)->Flag, 'U');
    EXPECT_EQ(changes, before);
}

TEST_F(ViewerTest, EmptiedMailboxClearsRowsAndClosesWindows)
{
    Fill(kWork, 3);
    Bind(kWork);
    MultiWindow();
    Select({0, 2});
    // Rows 0 and 2 open two fake windows.
    viewer->OpenSelectedMessages();
    ASSERT_EQ(viewer->MessageWindows().size(), 2u);
    const int before = changes;
    box->EmptyMailBox(kWork);
    EXPECT_EQ(viewer->RowCount(), 0);
    EXPECT_EQ(viewer->List()->Count(), 0);
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(viewer->MessageWindows().empty());
    // Emptying the mailbox destroys the windows, which the QPointers show as null.
    EXPECT_TRUE(windows[0].isNull() && windows[1].isNull());
}

TEST_F(ViewerTest, StoreEndLeavesAnEmptyUsableList)
{
    Fill(kWork, 2);
    Bind(kWork);
    const int before = changes;
    // Destroying the store detaches the viewer: its mailbox becomes null, its rows empty and it
    // raises one change.
    box.reset();
    EXPECT_EQ(viewer->Mailbox(), nullptr);
    EXPECT_EQ(viewer->RowCount(), 0);
    EXPECT_EQ(changes, before + 1);
    // The new store reads the same folder, so rebinding finds the two messages written before.
    box = std::make_unique<TNMailBox>(); // a new store on the same folder
    box->SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "work=Work"});
    box->SetMailBoxDirectory(Folder());
    Bind(kWork);
    EXPECT_EQ(viewer->RowCount(), 2);
}

TEST_F(ViewerTest, AListWhoseMailboxCannotBeReadLeavesNoSlotBehind)
{
    // An empty stem from a hand-edited settings file, and a garbage index.
    auto lines = box->MailBoxes();
    lines.push_back("=Broken");
    box->SetMailBoxes(lines);
    WriteFile(Folder() + "work.idx", std::string(100, 'x'));
    // The first number is that of the appended "=Broken" entry, the last in the list; the second
    // is the work mailbox with an index of 100 garbage bytes.
    for (const std::int32_t n : {std::int32_t(lines.size()), std::int32_t(kWork)}) {
        auto list = std::make_unique<NMailboxViewer>();
        list->SetMailbox(box.get());
        EXPECT_THROW(list->SetMailboxNumber(n), EAppError) << n;
    }
    // Every slot is free again: the store never calls a list that is gone.
    std::vector<RecordingViewer> probes(kViewerSlots);
    for (auto& p : probes)
        EXPECT_TRUE(p.Watch(*box, "m0"));
}

TEST_F(ViewerTest, ListOfAnotherMailboxIsNotTold)
{
    Fill(kWork, 1);
    Bind(kWork);
    // Appending to mailbox 1 while the viewer shows mailbox kWork leaves its row count unchanged.
    Fill(1, 2);
    EXPECT_EQ(viewer->RowCount(), 1);
}

// Message windows

TEST_F(ViewerTest, OpeningCreatesOneWindowPerMessageAndCountsTheReadOnce)
{
    Fill(kWork, 3);
    // All three messages start as unread.
    SetUnread("work", 3);
    Bind(kWork);
    MultiWindow();
    Select({0, 2});
    viewer->OpenSelectedMessages();
    // Each window is given the viewer and then shown with mailbox 5 and its message number: 1 for
    // row 0, 3 for row 2.
    EXPECT_EQ(journal, (std::vector<std::string>{"#1 viewer", "#1 show 5 1", "#2 viewer", "#2 show 5 3"}));
    // Opening two unread messages drops the unread count from 3 to 1.
    EXPECT_EQ(Unread("work"), 1);
    EXPECT_EQ(windows[0]->Viewer, viewer.get());
    journal.clear();
    // Opening the same selection again only finds the windows already open: nothing is logged, no
    // window is made and the count stays.
    viewer->OpenSelectedMessages();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(Unread("work"), 1);
}

TEST_F(ViewerTest, ManySelectedOpenInStepsThatLetEventsRunAndAProgramEndStopsTheRest)
{
    constexpr int kSelected = kMessageWindowsOpenedAtOnce + 30;
    Fill(kWork, kSelected);
    SetUnread("work", kSelected);
    Bind(kWork);
    MultiWindow();
    viewer->List()->selectAll();
    viewer->OpenSelectedMessages();
    // Only the first kMessageWindowsOpenedAtOnce windows open inside the call; the rest wait for
    // the event loop.
    EXPECT_EQ(made, kMessageWindowsOpenedAtOnce) << "a handful opens at once";

    // An event that comes meanwhile runs before the rest have opened.
    int madeWhenAnEventRan = -1;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { madeWhenAnEventRan = made; }, Qt::QueuedConnection);
    // Runs the loop until at least five more windows have opened, or 1000 rounds pass.
    for (int round = 0; round < 1000 && made < kMessageWindowsOpenedAtOnce + 5; ++round)
        QCoreApplication::processEvents();
    // The queued event ran after the first batch but before every selected message had opened, so
    // opening goes in steps between which other events run.
    EXPECT_GE(madeWhenAnEventRan, kMessageWindowsOpenedAtOnce);
    EXPECT_LT(madeWhenAnEventRan, kSelected);

    // Once the end is requested the remaining openings are dropped, the pending count goes to 0
    // and no more windows appear.
    ProgramEnd::Request();
    const int opened = made;
    for (int round = 0; round < 100; ++round)
        QCoreApplication::processEvents();
    ProgramEnd::Reset();
    EXPECT_EQ(made, opened) << "none opens once the program ends";
    EXPECT_LT(opened, kSelected);
    EXPECT_EQ(viewer->WindowsToOpen(), 0u);
    // The unread count falls only by the number of windows actually made.
    EXPECT_EQ(Unread("work"), kSelected - opened) << "only the messages opened count as read";
}

TEST_F(ViewerTest, WindowsLeftToOpenFollowTheMessagesRemovedMeanwhile)
{
    constexpr int kSelected = kMessageWindowsOpenedAtOnce + 3;
    Fill(kWork, kSelected);
    Bind(kWork);
    MultiWindow();
    viewer->List()->selectAll();
    viewer->OpenSelectedMessages();
    // Three messages are left to open: kSelected - 2, kSelected - 1 and kSelected.
    ASSERT_EQ(viewer->WindowsToOpen(), 3u);
    // The last two of the three left go; the one before them is now the last message but one.
    box->MoveMessagesBetween(kWork, {kSelected - 1, kSelected}, kTrash);
    journal.clear();
    for (int round = 0; round < 100 && viewer->WindowsToOpen() > 0; ++round)
        QCoreApplication::processEvents();
    // Only that message gets a window, as the next Id after the first batch.
    EXPECT_EQ(journal, (std::vector<std::string>{"#" + std::to_string(kMessageWindowsOpenedAtOnce + 1) + " viewer",
                                                 "#" + std::to_string(kMessageWindowsOpenedAtOnce + 1) + " show 5 " +
                                                     std::to_string(kSelected - 2)}));
}

TEST_F(ViewerTest, ClickEventsDoNotFireInMultiWindowMode)
{
    Fill(kWork, 2);
    Bind(kWork);
    std::vector<std::int32_t> clicks;
    viewer->OnMessageClick = [&](QObject*, std::int32_t n) { clicks.push_back(n); };
    viewer->OnMessageDoubleClick = [&](QObject*, std::int32_t n) { clicks.push_back(-n); };
    // No row has focus yet, so the click calls neither handler.
    viewer->ListClick();
    EXPECT_TRUE(clicks.empty()); // no focused row
    viewer->SetItemIndex(1);
    viewer->ListClick();
    viewer->ListDblClick();
    // The double click is logged negated so the two handlers' calls can be told apart: message 2
    // clicked, then double-clicked.
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{2, -2}));
    MultiWindow();
    Select({1});
    // In multi-window mode neither handler is called; between them the two calls make exactly one
    // window for the selected row.
    viewer->ListClick();
    viewer->ListDblClick();
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_EQ(made, 1);
}

TEST_F(ViewerTest, WindowsFollowDeletionOfTheirMessagesAndLowerNumbers)
{
    Fill(kWork, 5);
    Bind(kWork);
    MultiWindow();
    // Opens messages 3 and 5 as windows #1 and #2.
    Select({2, 4});
    viewer->OpenSelectedMessages();
    journal.clear();
    box->SetCurrentMailBoxNumber(kWork);
    box->SetMsg_Number(3);
    box->DeleteMessage();
    // Deleting message 3 closes window #1 and renumbers window #2 from 5 to 4 in mailbox 5.
    EXPECT_EQ(journal, (std::vector<std::string>{"#1 close", "#2 number 5 4"}));
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    ASSERT_EQ(viewer->MessageWindows().size(), 1u);
    // The renumbered window still finds its message.
    EXPECT_EQ(viewer->FindMessageWindow(4), windows[1].data());
}

// Slots belong to windows that still exist: closed windows give theirs back
// and there is no fixed number of them.
TEST_F(ViewerTest, ClosedWindowsFreeTheirSlotsWithoutACap)
{
    Fill(kWork, 2);
    Bind(kWork);
    MultiWindow();
    Select({0});
    // Three hundred windows in a row, each closed before the next opens, and each open succeeds
    // while the viewer's window list empties after every close.
    for (int i = 0; i < 300; ++i) {
        viewer->OpenSelectedMessages();
        ASSERT_EQ(made, i + 1);
        delete windows.back().data(); // the user closes it
        EXPECT_TRUE(viewer->MessageWindows().empty());
    }
}

TEST_F(ViewerTest, FailingWindowIsIgnoredAndTheNextRowOpens)
{
    Fill(kWork, 2);
    Bind(kWork);
    viewer->SetMessageFormClass([this](QWidget*) {
        auto* w = new FakeMessageWindow(&journal);
        w->Id = ++made;
        // Only the first window fails when shown.
        w->FailShow = made == 1;
        windows.push_back(w);
        return w;
    });
    Select({0, 1});
    EXPECT_NO_THROW(viewer->OpenSelectedMessages());
    EXPECT_EQ(made, 2);
    // The failure is swallowed and the second row still opens, with message 2.
    EXPECT_EQ(windows[1]->MessageNumber, 2);
}

TEST_F(ViewerTest, DestroyedListClosesItsWindows)
{
    Fill(kWork, 2);
    Bind(kWork);
    MultiWindow();
    Select({0, 1});
    viewer->OpenSelectedMessages();
    journal.clear();
    viewer.reset();
    // Destroying the viewer closes its open windows in the order they were opened.
    EXPECT_EQ(journal, (std::vector<std::string>{"#1 close", "#2 close"}));
}

class NeighbourTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // Four messages, all unread, in multi-window mode.
        Fill(kWork, 4);
        SetUnread("work", 4);
        Bind(kWork);
        MultiWindow();
    }
    // Selects just one row and opens it, returning the window that was made.
    FakeMessageWindow* Open(int row)
    {
        Select({row});
        viewer->OpenSelectedMessages();
        return windows.back().data();
    }
};

TEST_F(NeighbourTest, NextAndPreviousFollowTheDisplayOrder)
{
    // Rows show messages 4, 3, 2, 1, so row 1 holds message 3.
    viewer->SortRows(5, Qt::RightButton); // rows show 4 3 2 1
    FakeMessageWindow* w = Open(1);       // message 3
    // Next follows the display: row 2, message 2.
    viewer->ShowNextMessage(w);
    EXPECT_EQ(w->MessageNumber, 2);
    viewer->ShowPreviousMessage(w);
    // Two steps back from row 2 land on row 0, message 4, and the viewer finds the window under
    // its new number.
    viewer->ShowPreviousMessage(w);
    EXPECT_EQ(w->MessageNumber, 4);
    EXPECT_EQ(viewer->FindMessageWindow(4), w);
}

TEST_F(NeighbourTest, NothingPastTheFirstOrLastRow)
{
    FakeMessageWindow* last = Open(3);
    journal.clear();
    // The last row has no next and the first row no previous; neither window is touched or logged.
    viewer->ShowNextMessage(last);
    FakeMessageWindow* first = Open(0);
    journal.clear();
    viewer->ShowPreviousMessage(first);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(last->MessageNumber, 4);
    EXPECT_EQ(first->MessageNumber, 1);
}

TEST_F(NeighbourTest, OpenNeighbourComesToTheFrontInstead)
{
    FakeMessageWindow* a = Open(0);
    FakeMessageWindow* b = Open(1);
    journal.clear();
    // Message 2, the next after a's message, already has window b, so no window loads it: the
    // journal stays empty, both keep their messages and no third window is made.
    viewer->ShowNextMessage(a);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(a->MessageNumber, 1);
    EXPECT_EQ(b->MessageNumber, 2);
    EXPECT_EQ(made, 2);
}

// Showing an unread message through next/previous marks it read, so the
// unread count must drop as it does when the message is opened.
TEST_F(NeighbourTest, NextLowersTheUnreadCountOfAnUnreadMessage)
{
    // Opening message 1 takes the unread count from 4 to 3.
    FakeMessageWindow* w = Open(0);
    EXPECT_EQ(Unread("work"), 3);
    viewer->ShowNextMessage(w);
    EXPECT_EQ(Unread("work"), 2);
    // Stepping back to message 1, already read, leaves the count at 2.
    viewer->ShowPreviousMessage(w); // message 1 is read by now
    EXPECT_EQ(Unread("work"), 2);
}

// Moving and dragging

TEST_F(ViewerTest, MoveSelectedTakesEverySelectedMessage)
{
    Fill(kWork, 5);
    Bind(kWork);
    // Rows 0, 1 and 3 are s1, s2 and s4; all three move to mailbox 1 and the selection ends empty.
    Select({0, 1, 3});
    viewer->MoveSelectedMessages(1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s3", "s5"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{}));
    box->SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 3);
}

TEST_F(ViewerTest, RowsAMoveCouldNotTakeKeepTheirMarks)
{
    Fill(kWork, 5);
    Bind(kWork);
    // Mailbox 1's message file can take one more text of these only.
    const std::int32_t size = std::int32_t(kMaxMailboxBytes - 40);
    ASSERT_EQ(::truncate((Folder() + "m0.mbx").c_str(), size), 0);
    // The index is rewritten to agree with the truncated message file.
    WriteFile(Folder() + "m0.idx", WithHeader(std::string(267, '\0'), size, size, size, 0));
    Select({0, 2, 4});
    // s1 moves before the range error stops the move; s3 and s5 stay, still selected, now at rows
    // 1 and 3.
    EXPECT_THROW(viewer->MoveSelectedMessages(1), ERangeError);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s2", "s3", "s4", "s5"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
}

TEST_F(ViewerTest, MoveIntoItsOwnMailboxDoesNothing)
{
    Fill(kWork, 3);
    Bind(kWork);
    Select({0, 2});
    // Moving into the mailbox the viewer shows changes neither rows nor selection.
    EXPECT_NO_THROW(viewer->MoveSelectedMessages(kWork));
    EXPECT_EQ(Rows(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    // The work mailbox's files are checked with PairProblems after the move attempt.
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
}

class DragTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        Fill(kWork, 3);
        Bind(kWork);
        // A second viewer on mailbox 1 serves as a drop target; in SetUp all three rows are
        // selected and row 1 has focus.
        other = std::make_unique<NMailboxViewer>();
        other->SetMailbox(box.get());
        other->SetMailboxNumber(1);
        Select({0, 1, 2});
        viewer->SetItemIndex(1);
    }
    std::unique_ptr<NMailboxViewer> other;
};

TEST_F(DragTest, OntoAnotherListMovesTheSelectedRows)
{
    Select({0, 2});
    // The drop target is the other list's viewport, as a drag would end over it.
    viewer->ListEndDrag(other->List()->viewport());
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s2"}));
    ASSERT_EQ(other->RowCount(), 2);
    // Nothing selected: the focused row is the one dragged.
    Select({});
    viewer->SetItemIndex(0);
    viewer->ListEndDrag(other->List()->viewport());
    EXPECT_EQ(viewer->RowCount(), 0);
    EXPECT_EQ(other->RowCount(), 3);
}

TEST_F(DragTest, OntoTheMailboxListMovesToTheFocusedMailbox)
{
    QListWidget manager;
    manager.addItems({"Received", "Sent", "Trash", "Pending", "Work"});
    // The mailbox manager's rows count from 0, so row kTrash - 1 is mailbox kTrash.
    MessageDropTarget target(&manager);
    manager.setCurrentRow(kTrash - 1);
    Select({0, 2});
    viewer->ListEndDrag(manager.viewport());
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s2"}));
    box->SetCurrentMailBoxNumber(kTrash);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 2);
}

TEST_F(DragTest, EndsThatMoveNothing)
{
    QListWidget manager;
    manager.addItems({"Received", "Sent", "Trash", "Pending", "Work"});
    const struct {
        const char* name;
        std::function<QObject*()> target;
    } rows[] = {
        {"no-target", [] { return nullptr; }},
        {"own-list", [&] { return viewer->List()->viewport(); }},
        {"own-mailbox-row",
         [&] {
             manager.setCurrentRow(kWork - 1);
             return manager.viewport();
         }},
        {"no-focused-mailbox",
         [&] {
             manager.setCurrentRow(-1);
             return manager.viewport();
         }},
    };
    for (const auto& row : rows) {
        viewer->ListEndDrag(row.target());
        EXPECT_EQ(viewer->RowCount(), 3) << row.name;
    }
    // No window is made in any of these cases either.
    EXPECT_EQ(made, 0);
}

TEST_F(DragTest, OntoSomethingElseOpensTheSelectedMessages)
{
    MultiWindow();
    QLabel elsewhere;
    // A drag ending on an unrelated widget opens all three selected messages and moves none.
    viewer->ListEndDrag(&elsewhere);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(viewer->RowCount(), 3);
}

// A failed move is the user's to see; nothing is opened instead.
TEST_F(DragTest, MoveErrorReachesTheCallerAndOpensNothing)
{
    MultiWindow();
    box->SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "work=Work",
                       "bad/stem=Broken"});
    QListWidget manager;
    manager.addItems({"1", "2", "3", "4", "5", "6"});
    manager.setCurrentRow(5);
    // The error from the move reaches the caller, and neither a window nor a lost row follows.
    EXPECT_THROW(viewer->ListEndDrag(manager.viewport()), EAppError);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(viewer->RowCount(), 3);
}

TEST_F(DragTest, DropsAreTakenOnlyFromOtherMessageListsOfThisProgram)
{
    other->SetDropEnabled(true);
    // Drag data is made through InProcessDrag from a given source widget, which decides whether a
    // list takes it.
    std::unique_ptr<QMimeData> fromViewer(InProcessDrag::MakeData(viewer->List()));
    std::unique_ptr<QMimeData> fromOther(InProcessDrag::MakeData(other->List()));
    QLabel label;
    std::unique_ptr<QMimeData> fromLabel(InProcessDrag::MakeData(&label));
    QMimeData foreign;
    // Same format but built here rather than through InProcessDrag.
    foreign.setData("application/x-zvkmail-in-process", QByteArray());
    foreign.setText("hello");

    EXPECT_TRUE(other->List()->AcceptsDrop(fromViewer.get()));
    // A list refuses rows that came from itself.
    EXPECT_FALSE(other->List()->AcceptsDrop(fromOther.get())) << "own rows";
    EXPECT_FALSE(other->List()->AcceptsDrop(fromLabel.get()));
    EXPECT_FALSE(other->List()->AcceptsDrop(&foreign)) << "another program";
    other->SetDropEnabled(false);
    // With drops disabled even rows from another list are refused.
    EXPECT_FALSE(other->List()->AcceptsDrop(fromViewer.get())) << "drop disabled";

    EXPECT_TRUE(MessageDropTarget::CarriesMessageRows(fromViewer.get()));
    EXPECT_FALSE(MessageDropTarget::CarriesMessageRows(fromLabel.get()));
    EXPECT_FALSE(MessageDropTarget::CarriesMessageRows(&foreign));
}

TEST_F(DragTest, MailboxListTakesOnlyMessageRows)
{
    QListWidget manager;
    manager.addItems({"Received", "Sent", "Trash"});
    MessageDropTarget target(&manager);
    std::vector<QPoint> over;
    target.OnDragOver = [&](QPoint p) { over.push_back(p); };
    std::unique_ptr<QMimeData> rows(InProcessDrag::MakeData(viewer->List()));
    QMimeData foreign;
    foreign.setText("from another program");

    // Qt passes moves on only after an enter, as a real drag sends them.
    QDragEnterEvent ours(QPoint(5, 5), Qt::MoveAction, rows.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(manager.viewport(), &ours);
    EXPECT_TRUE(ours.isAccepted());
    // Drag data from outside the message lists is refused both on enter and on drop.
    QDragEnterEvent theirs(QPoint(6, 6), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(manager.viewport(), &theirs);
    EXPECT_FALSE(theirs.isAccepted());
    QDropEvent dropped(QPointF(6, 6), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(manager.viewport(), &dropped);
    EXPECT_FALSE(dropped.isAccepted());
    // OnDragOver ran once, for the accepted enter at (5, 5) only.
    EXPECT_EQ(over, (std::vector<QPoint>{QPoint(5, 5)}));
}

TEST_F(DragTest, PlainClickOnARowStaysAClick)
{
    viewer->SetDragEnabled(true);
    viewer->resize(300, 200);
    viewer->show();
    // Processing events after showing lets the list lay out its rows before their rectangles are
    // read.
    QCoreApplication::processEvents();
    std::vector<std::int32_t> clicks;
    viewer->OnMessageClick = [&](QObject*, std::int32_t n) { clicks.push_back(n); };
    const QRect row = viewer->List()->visualRect(viewer->List()->model()->index(2, 0));
    QWidget* port = viewer->List()->viewport();
    Press(port, row.center());
    // Moving one pixel with the button held stays below the drag threshold, so the release reports
    // a click on row 2, message 3.
    MoveHeld(port, row.center() + QPoint(1, 0)); // inside the drag threshold
    Release(port, row.center() + QPoint(1, 0));
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{3}));
}
} // namespace
