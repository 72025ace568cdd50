// The address book viewer over a book held in memory.

#include "store/TAddressBook.h"
#include "store/views/TAddressBookList.h"
#include "store/views/TAddressBookViewer.h"
#include "tests/controls/MouseSupport.h"

#include <QImage>
#include <algorithm>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
TAddressBookEntry Person(std::string last, std::string first, std::string home = {}, std::string work = {})
{
    TAddressBookEntry e;
    e.LastName = std::move(last);
    e.FirstName = std::move(first);
    e.HomeEMail = std::move(home);
    e.WorkEMail = std::move(work);
    e.Organization = "Org";
    e.NickName = "nick";
    return e;
}

class AddressViewerTest : public ::testing::Test {
protected:
    void Fill(const std::vector<TAddressBookEntry>& entries)
    {
        for (const auto& e : entries)
            book.AddEntry(e);
        viewer.SetAddressBook(&book);
    }
    // The book index of every row, top to bottom.
    std::vector<std::int32_t> Shown()
    {
        std::vector<std::int32_t> indexes;
        for (int r = 0; r < viewer.List()->count(); ++r) {
            viewer.List()->setCurrentRow(r);
            indexes.push_back(viewer.SelectedEntryIndex());
        }
        return indexes;
    }
    int Tab(char letter) { return letter - 'A' + 1; }

    TAddressBook book;
    TAddressBookViewer viewer;
};

TEST_F(AddressViewerTest, TabsShowEntriesWhoseKeyBeginsWithTheLetter)
{
    Fill({Person("Smith", "John", "js@home", "john@work"),                    // 1
          Person("smythe", "Anna", "", "x@work"),                             // 2
          Person("Jones", "Sam", "jo@x"),                                     // 3
          Person("", "Nobody"),                                               // 4
          Person("9lives", "Cat"),                                            // 5
          Person("\xc3\x89mile", "Zola"),                                     // 6: accented
          Person("Young", "Sara", "xa@home", "jw@work"),                      // 7
          Person("\u017bak", "Jan"),                                          // 8: Polish Z with dot
          Person("Nowak", "\u0141ukasz"),                                     // 9: Polish L with stroke
          Person("\u0421\u043c\u0438\u0440\u043d\u043e\u0432\u0430", "Anna"), // 10: Cyrillic
          Person("\uae40\ubbfc\uc218", ""),                                   // 11: Hangul
          Person("-", "", "\u5c71@example.jp")});                             // 12: the placeholder
    // Every entry is under a tab of each order (by address, under both of its addresses' letters).
    for (TAddressBookViewerSort order : {absLastName, absFirstName, absEMail}) {
        viewer.SetSortOrder(order);
        std::vector<std::int32_t> all;
        for (char tab = 'A'; tab <= 'Z'; ++tab) {
            viewer.SetSelectedTab(Tab(tab));
            const auto shown = Shown();
            all.insert(all.end(), shown.begin(), shown.end());
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        EXPECT_EQ(all, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << "order " << order;
    }
    const struct {
        const char* name;
        TAddressBookViewerSort order;
        char tab;
        std::vector<std::int32_t> shown;
    } rows[] = {
        {"last-name-ignores-case", absLastName, 'S', {1, 2}},
        {"last-name-other-letter", absLastName, 'J', {3}},
        {"first-name", absFirstName, 'S', {3, 7}},
        {"email-home-or-work", absEMail, 'J', {3, 1, 7}},
        {"email-work-only", absEMail, 'X', {2, 7}},
        {"accent-under-its-base-letter", absLastName, 'E', {6}},
        {"dotted-z-under-z-with-other-scripts", absLastName, 'Z', {4, 12, 5, 8, 10, 11}},
        {"stroked-l-under-l", absFirstName, 'L', {9}},
        {"empty-name-under-the-last-tab", absFirstName, 'Z', {12, 11, 6}},
        {"no-address-under-the-last-tab", absEMail, 'Z', {10, 11, 4, 5, 6, 8, 9, 12}},
    };
    for (const auto& row : rows) {
        viewer.SetSortOrder(row.order);
        viewer.SetSelectedTab(Tab(row.tab));
        EXPECT_EQ(Shown(), row.shown) << row.name;
    }
}

TEST_F(AddressViewerTest, EmailOrderShowsTheAddressThatMatched)
{
    Fill({Person("A", "a", "jane@home", "zed@work"), Person("B", "b", "xavier@home", "jack@work")});
    viewer.SetSortOrder(absEMail);
    viewer.SetSelectedTab(Tab('J'));
    ASSERT_EQ(viewer.List()->count(), 2);
    EXPECT_TRUE(viewer.List()->item(0)->text().startsWith("JACK@WORK"));
    EXPECT_TRUE(viewer.List()->item(1)->text().startsWith("JANE@HOME"));
}

TEST_F(AddressViewerTest, SameNamesAreOrderedByIndexAsText)
{
    std::vector<TAddressBookEntry> entries(12, Person("Other", "x"));
    entries[2] = Person("Same", "Name");
    entries[11] = Person("Same", "Name");
    Fill(entries);
    viewer.SetSelectedTab(Tab('S'));
    EXPECT_EQ(Shown(), (std::vector<std::int32_t>{12, 3}));
}

// A name may hold the separator character of the row texts; the index after
// it must still be found.
TEST_F(AddressViewerTest, SeparatorInANameKeepsTheIndex)
{
    Fill({Person("Mart\xc2\xaa", "Jos\xaa"), Person("M", "m")});
    viewer.SetSelectedTab(Tab('M'));
    EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 1}));
    viewer.List()->setCurrentRow(-1);
    EXPECT_EQ(viewer.SelectedEntryIndex(), -1);
}

TEST_F(AddressViewerTest, RowHeightFollowsTheViewAndRowsStay)
{
    Fill({Person("Smith", "John"), Person("Stone", "Ada")});
    viewer.SetSelectedTab(Tab('S'));
    viewer.resize(300, 260);
    viewer.show();
    const int h = QFontMetrics(viewer.Font()).height();
    auto rowHeight = [&] { return viewer.List()->visualItemRect(viewer.List()->item(0)).height(); };
    EXPECT_EQ(rowHeight(), h);
    viewer.SetView(abvExpanded);
    EXPECT_EQ(rowHeight(), 4 * h + 2);
    EXPECT_EQ(viewer.List()->count(), 2);
    viewer.SetView(abvCompact);
    EXPECT_EQ(rowHeight(), h);
}

TEST_F(AddressViewerTest, RowTexts)
{
    const TAddressBookEntry both = Person("Smith", "John", "js@home", "john@work");
    const TAddressBookEntry workOnly = Person("Smith", "John", "", "john@work");
    const TAddressBookEntry none = Person("Smith", "John");
    const struct {
        const char* name;
        TAddressBookViewerSort order;
        const TAddressBookEntry& entry;
        std::string line;
    } rows[] = {
        {"last-name-both-addresses", absLastName, both, "Smith, John (js@home, john@work)"},
        {"last-name-work-only", absLastName, workOnly, "Smith, John (john@work)"},
        {"last-name-no-address", absLastName, none, "Smith, John"},
        {"first-name", absFirstName, both, "John Smith (js@home, john@work)"},
        {"email", absEMail, workOnly, "john@work (Smith, John)"},
    };
    for (const auto& row : rows) {
        viewer.SetSortOrder(row.order);
        EXPECT_EQ(viewer.CompactLine(row.entry), row.line) << row.name;
    }
    viewer.SetSortOrder(absEMail);
    const auto lines = viewer.ExpandedLines(both);
    EXPECT_EQ(lines[0], std::make_pair(std::string("Address: "), std::string("js@home, john@work")));
    EXPECT_EQ(lines[1], std::make_pair(std::string("Name: "), std::string("Smith, John")));
    EXPECT_EQ(lines[2].first, "Organization: ");
    EXPECT_EQ(lines[3], std::make_pair(std::string("Nickname: "), std::string("nick")));
    viewer.SetSortOrder(absFirstName);
    EXPECT_EQ(viewer.ExpandedLines(both)[0].second, "John Smith");
    EXPECT_EQ(viewer.ExpandedLines(both)[1].first, "Organization: ");
}

TEST_F(AddressViewerTest, TabClicksPickLettersFromBothColumns)
{
    Fill({Person("Brown", "b"), Person("Parker", "p"), Person("Norton", "n")});
    viewer.resize(300, 400);
    viewer.show();
    const int th = viewer.TabHeight(), w = viewer.TabColumnWidth();
    QWidget* tabs = viewer.TabBox();
    Press(tabs, QPoint(w / 2, th + th / 2)); // B in the left column (A..M)
    EXPECT_EQ(viewer.SelectedTab(), 2);
    EXPECT_EQ(Shown(), (std::vector<std::int32_t>{1}));
    Press(tabs, QPoint(w + 2 + w / 2, 3 + 2 * th + th / 2)); // P in the right column (N..Z)
    EXPECT_EQ(viewer.SelectedTab(), 16);
    EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2}));
    Press(tabs, QPoint(w / 2, th / 2)); // the left column now holds N..Z
    EXPECT_EQ(viewer.SelectedTab(), 14);
    EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3}));
    Press(tabs, QPoint(2 * w + 3 + 1, th / 2)); // right of both columns
    EXPECT_EQ(viewer.SelectedTab(), 14);
    QImage image(tabs->size(), QImage::Format_RGB32);
    tabs->render(&image);
    viewer.BinderBox()->render(&image);
}

TEST_F(AddressViewerTest, RowOfARemovedEntryPaintsBlank)
{
    Fill({Person("Smith", "John"), Person("Stone", "Ada")});
    viewer.SetSelectedTab(Tab('S'));
    book.DeleteEntry(2);
    book.DeleteEntry(1);
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter p(&image);
    EXPECT_NO_THROW(viewer.DrawEntry(p, 0, QRect(0, 0, 200, 20), false));
    EXPECT_NO_THROW(viewer.DrawEntry(p, 7, QRect(0, 0, 200, 20), false));
    p.end();
    EXPECT_EQ(image.pixelColor(100, 10), viewer.List()->palette().color(QPalette::Base));
}

TEST_F(AddressViewerTest, WithoutABookNothingIsListed)
{
    viewer.RefreshList();
    EXPECT_EQ(viewer.List()->count(), 0);
    EXPECT_EQ(viewer.SelectedEntryIndex(), -1);
    EXPECT_NE(qobject_cast<TAddressBookList*>(viewer.List()), nullptr);
}
} // namespace
