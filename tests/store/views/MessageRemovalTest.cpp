// Removals of many messages at once, checked against the list as it behaved
// when it took them one notice at a time: each removed message's row taken
// out on its own, the highest number first, from a plain Qt list whose
// selection model moves the marks and the focus.

#include "FakeMessageWindow.h"
#include "tests/store/MailboxTestSupport.h"

#include "store/views/NMailboxViewer.h"
#include "store/views/TMBCustomListBox.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QStringListModel>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {
// Mailbox numbers: messages are filled into kWork and moved into kTrash.
constexpr int kWork = 5;
constexpr int kTrash = 3;

// The four row orders List() can give a viewer.
enum class Order { Arrival, NewestOnTop, SubjectDown, SizeUp };

// What a list shows, as compared.
struct Shown {
    // Rows run in display order. selected lists rows in ascending order, and focus is -1 when no
    // row is current.
    std::vector<std::int32_t> numbers; // message number per row
    std::vector<std::string> subjects;
    std::vector<int> selected;
    int focus = -1;
    bool operator==(const Shown&) const = default;
};

// Printer so a failed comparison shows every row, mark and the focus.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    os << "rows";
    for (std::size_t r = 0; r < s.numbers.size(); ++r)
        os << ' ' << s.numbers[r] << ':' << s.subjects[r];
    os << " selected";
    for (int r : s.selected)
        os << ' ' << r;
    return os << " focus " << s.focus;
}

// Reads the viewer's rows, marks and ItemIndex into the same shape OneByOneList::Now produces.
Shown ShownBy(const NMailboxViewer& v)
{
    Shown s;
    for (int r = 0; r < v.RowCount(); ++r) {
        s.numbers.push_back(v.MessageNumberAt(r));
        s.subjects.push_back(v.SummaryAtRow(r)->Subject);
        if (v.IsRowSelected(r))
            s.selected.push_back(r);
    }
    s.focus = v.ItemIndex();
    return s;
}

// The old handling: one Qt row removal per removed message.
class OneByOneList {
public:
    // The subjects go into a string model shown by a list view with extended selection. The marks
    // are copied, and the focus is set with NoUpdate, so setting it adds no mark.
    explicit OneByOneList(const Shown& start) : numbers_(start.numbers)
    {
        QStringList subjects;
        for (const auto& s : start.subjects)
            subjects << QString::fromStdString(s);
        model_.setStringList(subjects);
        view_.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view_.setModel(&model_);
        for (int r : start.selected)
            view_.selectionModel()->select(model_.index(r, 0), QItemSelectionModel::Select);
        view_.selectionModel()->setCurrentIndex(model_.index(start.focus, 0), QItemSelectionModel::NoUpdate);
    }
    void ClearMarks() { view_.selectionModel()->clearSelection(); }
    // Removes highest number first. Each row is found by number, every higher number drops by one
    // as the mailbox renumbers, then the Qt row is removed so the selection model moves the marks
    // and focus. For {3, 5}, taking 5 first leaves 3 findable; taking 3 first would turn 5 into 4.
    void Remove(std::vector<std::int32_t> numbers)
    {
        std::sort(numbers.rbegin(), numbers.rend());
        for (const std::int32_t n : numbers) {
            const auto at = std::find(numbers_.begin(), numbers_.end(), n);
            // ASSERT_NE returns from this void function on failure, so a missing number stops the
            // removals.
            ASSERT_NE(at, numbers_.end());
            const int row = int(at - numbers_.begin());
            numbers_.erase(at);
            for (auto& m : numbers_)
                if (m > n)
                    --m;
            model_.removeRows(row, 1);
        }
    }
    Shown Now() const
    {
        Shown s;
        s.numbers = numbers_;
        for (int r = 0; r < model_.rowCount(); ++r) {
            s.subjects.push_back(model_.index(r, 0).data().toString().toStdString());
            if (view_.selectionModel()->isSelected(model_.index(r, 0)))
                s.selected.push_back(r);
        }
        const QModelIndex current = view_.selectionModel()->currentIndex();
        // An invalid current index maps to -1, as in Shown.
        s.focus = current.isValid() ? current.row() : -1;
        return s;
    }

private:
    std::vector<std::int32_t> numbers_;
    QStringListModel model_;
    QListView view_;
};

class MessageRemovalTest : public MailboxTest {
protected:
    // Messages 1..count of the work mailbox, subjects "s1".., sizes in another order.
    void Fill(int count)
    {
        // Sizes are (i * 7) % 5 + 1 lines: 3, 5, 2, 4, 1 for messages 1 to 5, so the size order
        // differs from arrival.
        for (int i = 1; i <= count; ++i)
            Append(kWork, std::vector<std::string>(std::size_t((i * 7) % 5 + 1), "text"), "s" + std::to_string(i), 'U',
                   true);
        box->SyncMailBox(kWork);
    }
    std::unique_ptr<NMailboxViewer> List(Order order, const std::vector<int>& selected, int focus, int* changes)
    {
        auto v = std::make_unique<NMailboxViewer>();
        v->SetMailbox(box.get());
        v->SetMailboxNumber(kWork);
        switch (order) {
        case Order::Arrival:
            v->SetNewMessageTop(false);
            break;
        case Order::NewestOnTop:
            v->SetNewMessageTop(true);
            break;
        case Order::SubjectDown:
            v->SortRows(5, Qt::RightButton);
            break;
        case Order::SizeUp:
            v->SortRows(4, Qt::LeftButton);
            break;
        }
        auto* sel = v->List()->selectionModel();
        for (int r : selected)
            sel->select(v->List()->model()->index(r, 0), QItemSelectionModel::Select);
        // Focus is set after the marks. OnChange counts change notices, which must come to exactly
        // one per removal.
        v->SetItemIndex(focus);
        v->OnChange = [changes](QObject*) { ++*changes; };
        return v;
    }
    // Subjects read from the mailbox in message-number order, 1 to the count.
    std::vector<std::string> StoredSubjects()
    {
        std::vector<std::string> s;
        for (std::int32_t k = 1; k <= box->MailBoxMessageCount(kWork); ++k)
            s.push_back(box->MessageValuesOf(kWork, k).Subject);
        return s;
    }
};

// ListMove removes through the list's own move of its marked rows; OtherCaller moves messages on
// the mailbox directly, and both lists must follow.
enum class Via { ListMove, OtherCaller };

TEST_F(MessageRemovalTest, ManyRemovedAtOnceLeaveEachListAsOneByOneDid)
{
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Row {
        const char* name;
        Via via;
        Order order;
        std::vector<int> selected;
        int focus;
        std::vector<int> removed; // rows of the first list; empty: its selected rows
        Order otherOrder;
        std::vector<int> otherSelected;
        int otherFocus;
    } rows[] = {
        {"first-rows-newest-on-top-focus-on-first",
         Via::ListMove,
         Order::NewestOnTop,
         {0, 1, 2, 3},
         0,
         {},
         Order::Arrival,
         {0, 8, 9, 11},
         11},
        {"last-rows-focus-on-last-goes-up",
         Via::ListMove,
         Order::Arrival,
         {8, 9, 10, 11},
         11,
         {},
         Order::NewestOnTop,
         {0, 1},
         0},
        {"scattered-sorted-by-subject-focus-kept",
         Via::ListMove,
         Order::SubjectDown,
         {1, 3, 4, 7, 10},
         5,
         {},
         Order::SizeUp,
         {2, 3, 4, 5},
         3},
        {"scattered-focus-on-removed-between-removed",
         Via::ListMove,
         Order::Arrival,
         {2, 3, 5, 6, 9},
         3,
         {},
         Order::SubjectDown,
         {},
         -1},
        {"scattered-by-size-focus-on-last-removed",
         Via::ListMove,
         Order::SizeUp,
         {0, 4, 10, 11},
         11,
         {},
         Order::NewestOnTop,
         {4, 5, 6},
         5},
        {"all-rows", Via::ListMove, Order::NewestOnTop, all, 4, {}, Order::Arrival, {3}, 3},
        {"all-but-the-first",
         Via::ListMove,
         Order::Arrival,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         6,
         {},
         Order::SubjectDown,
         {0, 11},
         11},
        {"one-row", Via::ListMove, Order::Arrival, {4}, 4, {}, Order::NewestOnTop, {4, 7}, 7},
        {"selected-without-focus", Via::ListMove, Order::SubjectDown, {0, 5, 6}, -1, {}, Order::Arrival, {}, 6},
        {"other-caller-keeps-the-marks-of-kept-rows",
         Via::OtherCaller,
         Order::Arrival,
         {1, 2, 5, 6, 10},
         2,
         {2, 3, 7, 11},
         Order::SizeUp,
         all,
         0},
        {"other-caller-takes-first-and-last",
         Via::OtherCaller,
         Order::NewestOnTop,
         {0, 5, 11},
         0,
         {0, 1, 10, 11},
         Order::SubjectDown,
         {1, 10},
         10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        box->EmptyMailBox(kWork);
        Fill(12);
        int changes = 0, otherChanges = 0;
        auto list = List(row.order, row.selected, row.focus, &changes);
        auto other = List(row.otherOrder, row.otherSelected, row.otherFocus, &otherChanges);
        // The references start from the lists as they stand before anything is removed.
        OneByOneList was(ShownBy(*list)), otherWas(ShownBy(*other));
        std::vector<std::int32_t> numbers;
        // Rows become message numbers now, because rows shift once removal begins.
        for (int r : row.removed.empty() ? row.selected : row.removed)
            numbers.push_back(list->MessageNumberAt(r));
        std::vector<std::string> expected = StoredSubjects();
        // Message numbers start at 1, so message n is entry n - 1; removed entries are blanked,
        // then erased.
        for (const std::int32_t n : numbers)
            expected[std::size_t(n - 1)].clear();
        std::erase(expected, std::string());

        if (row.via == Via::ListMove) {
            list->MoveSelectedMessages(kTrash);
            // The list takes its marks off before moving, so the reference does the same before
            // its removals.
            was.ClearMarks(); // the list takes them off before it moves
        } else {
            box->MoveMessagesBetween(kWork, numbers, kTrash);
        }
        was.Remove(numbers);
        otherWas.Remove(numbers);

        EXPECT_EQ(StoredSubjects(), expected);
        EXPECT_EQ(ShownBy(*list), was.Now());
        EXPECT_EQ(ShownBy(*other), otherWas.Now());
        // One notice per list for the whole batch, however many messages went.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(otherChanges, 1);
        // The Qt list's row count must agree with the viewer's own.
        EXPECT_EQ(list->List()->Count(), list->RowCount());
        EXPECT_EQ(other->List()->Count(), other->RowCount());
    }
}

// A list that missed another writer's message reads the mailbox again, once:
// taken one by one, the notices after that reading removed rows a second time.
TEST_F(MessageRemovalTest, AListOutOfStepReadsTheMailboxOnceAndMatchesIt)
{
    Fill(2);
    int changes = 0;
    auto list = List(Order::Arrival, {}, -1, &changes);
    AppendAsAnotherWriter(kWork, {"x"}, "theirs");
    // Another writer added message 3, which the list does not show. Moving 1 and 3 must still
    // leave the list equal to the store: only s2.
    ASSERT_EQ(list->RowCount(), 2);
    box->MoveMessagesBetween(kWork, {1, 3}, kTrash);
    EXPECT_EQ(ShownBy(*list).subjects, StoredSubjects());
    EXPECT_EQ(StoredSubjects(), (std::vector<std::string>{"s2"}));
}

// A message window learns of the whole removal once: the window of a
// removed message closes, a later one is told its final number.
TEST_F(MessageRemovalTest, MessageWindowsAreClosedOrRenumberedOnce)
{
    Fill(8);
    int changes = 0;
    // Before the list: its end closes the windows, which write here.
    std::vector<std::string> journal;
    // QPointer reads as null once a window deletes itself on close, instead of dangling.
    std::vector<QPointer<FakeMessageWindow>> windows;
    auto list = List(Order::Arrival, {1, 4, 6, 7}, 1, &changes);
    list->SetMessageFormClass([&](QWidget*) {
        auto* w = new FakeMessageWindow(&journal);
        // Windows are numbered 1 upwards in the order they open, matching the "#n" in the journal.
        w->Id = int(windows.size()) + 1;
        windows.push_back(w);
        return w;
    });
    // Marked rows 1, 4, 6 and 7 in arrival order are messages 2, 5, 7 and 8.
    list->OpenSelectedMessages(); // windows of messages 2, 5, 7 and 8
    journal.clear();
    box->MoveMessagesBetween(kWork, {1, 5, 3, 8}, kTrash);
    // After removing 1, 3, 5 and 8, message 2 becomes 1 and message 7 becomes 4 (three removed
    // below it). The windows of 5 and 8 close; each window gets one call.
    EXPECT_EQ(journal, (std::vector<std::string>{"#1 number 5 1", "#2 close", "#3 number 5 4", "#4 close"}));
    EXPECT_EQ(windows[2]->MessageNumber, 4);
    EXPECT_EQ(list->FindMessageWindow(4), windows[2].data());
    EXPECT_EQ(list->FindMessageWindow(1), windows[0].data());
    EXPECT_EQ(list->MessageWindows().size(), 2u);
    box->SetCurrentMailBoxNumber(kWork);
    box->SetMsg_Number(4);
    // Message 4 after the move is the one that was message 7, so its subject is s7.
    EXPECT_EQ(box->Msg_Subject, "s7");
}

} // namespace
