/*
 * Checks restoring and saving a widget's place in the "Positions" section of the settings store,
 * through fixture helpers that write and read that section directly. The cases cover applying a
 * stored state and bounds, and repeated save and restore that must not move the widget. A bad
 * value must throw before the widget changes, and a minimised widget must keep the place saved
 * before it. A FormPositionBatch must hold back every write until it goes out of scope.
 */
#include "platform/AppError.h"
#include "store/views/FormPosition.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"
#include "support/ScratchEnvironment.h"

#include <QWidget>

namespace {

// Each helper opens its own TWinRegistry on BuildSettingsKey(), so a value it reads is the one in
// the store, not one held by the code under test.
class FormPositionTest : public ScratchEnvironment {
protected:
    void Store(const std::string& key, const std::string& value)
    {
        TWinRegistry(BuildSettingsKey()).WriteString("Positions", key, value);
    }
    std::string Stored(const std::string& key)
    {
        return TWinRegistry(BuildSettingsKey()).ReadString("Positions", key, "");
    }
};

} // namespace

TEST_F(FormPositionTest, RestoreAppliesStateAndBounds)
{
    QWidget w;
    w.setGeometry(100, 100, 200, 150);
    const QPoint pos = w.pos();
    const QSize size = w.size();

    // With no stored key, neither position nor size changes.
    RestoreFormPosition(&w, "Nothing");
    EXPECT_EQ(w.pos(), pos);
    EXPECT_EQ(w.size(), size);

    Store("Max", "2");
    RestoreFormPosition(&w, "Max");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);

    QWidget m;
    Store("Min", "1 5 6 70 80");
    RestoreFormPosition(&m, "Min");
    EXPECT_TRUE(m.windowState() & Qt::WindowMinimized);
    // The stored order is top, left, height, width, so "1 5 6 70 80" places the widget at x 6, y
    // 5, width 80, height 70.
    EXPECT_EQ(m.pos(), QPoint(6, 5));
    EXPECT_EQ(m.size(), QSize(80, 70));
}

TEST_F(FormPositionTest, SaveThenRestoreDoesNotDrift)
{
    QWidget w;
    w.move(33, 44);
    w.resize(321, 234);
    w.show();
    // Three rounds, so any offset between the saved and the applied place would add up and show.
    for (int round = 0; round < 3; ++round) {
        SaveFormPosition(&w, "AddressBook");
        RestoreFormPosition(&w, "AddressBook");
    }
    // Compared with the widget's own position after the rounds, not the requested 33, 44; only the
    // size is checked against the requested numbers.
    EXPECT_EQ(Stored("AddressBook"),
              "0 " + std::to_string(w.pos().y()) + " " + std::to_string(w.pos().x()) + " 234 321");
    EXPECT_EQ(w.size(), QSize(321, 234));
}

TEST_F(FormPositionTest, ABadValueLeavesTheFormUnchanged)
{
    QWidget w;
    w.setGeometry(10, 10, 100, 100);
    const QRect before = w.geometry();
    Store("Bad", "0 1 2 x 4");
    // Parsing fails before any geometry or state is applied.
    EXPECT_THROW(RestoreFormPosition(&w, "Bad"), EConvertError);
    EXPECT_EQ(w.geometry(), before);
    EXPECT_FALSE(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
}

TEST_F(FormPositionTest, AMinimisedFormKeepsTheStoredPlaceShownNormally)
{
    const struct {
        const char* name;
        const char* stored; // nullptr: nothing stored
        const char* after;  // "": still nothing
    } cases[] = {
        {"normal-place-stays", "0 5 6 70 80", "0 5 6 70 80"},
        {"icon-place-opens-normally-again", "1 5 6 70 80", "0 5 6 70 80"},
        {"maximised-stays", "2", "2"},
        {"nothing-stored-stays-so", nullptr, ""},
        {"bad-value-stays", "1 x", "1 x"},
    };
    for (const auto& c : cases) {
        // Erased for every case, so one case's value cannot carry into the next.
        TWinRegistry(BuildSettingsKey()).EraseSection("Positions");
        if (c.stored)
            Store("Viewer", c.stored);
        QWidget w;
        w.setGeometry(100, 100, 200, 150);
        // Saving a minimised widget never throws. A stored minimised place becomes normal with the
        // same bounds. A maximised, missing or unreadable value stays as it was.
        w.showMinimized();
        ASSERT_TRUE(w.isMinimized()) << c.name;
        EXPECT_NO_THROW(SaveFormPosition(&w, "Viewer")) << c.name;
        EXPECT_EQ(Stored("Viewer"), c.after) << c.name;
    }
}

TEST_F(FormPositionTest, ABatchWritesThePlacesOnceWithTheLastOfEach)
{
    QWidget a, b;
    a.setGeometry(10, 20, 200, 150);
    b.setGeometry(30, 40, 300, 250);
    Store("Viewer", "1 5 6 70 80");
    // A snapshot of the whole store file, to show that nothing is written while the batch lives.
    const std::string before = ReadFile(RegistryPath());
    {
        FormPositionBatch batch;
        SaveFormPosition(&a, "Viewer");
        SaveFormPosition(&b, "Viewer");
        SaveFormPosition(&a, "Other");
        QWidget icon;
        icon.showMinimized();
        SaveFormPosition(&icon, "Viewer"); // keeps the place kept before it
        EXPECT_EQ(ReadFile(RegistryPath()), before) << "nothing written while it is alive";
    }
    // After the batch, "Viewer" holds b, the last normal save. The minimised save after it leaves
    // that value in place, and "Other" holds a.
    EXPECT_EQ(Stored("Viewer"), "0 " + std::to_string(b.pos().y()) + " " + std::to_string(b.pos().x()) + " 250 300");
    EXPECT_EQ(Stored("Other"), "0 " + std::to_string(a.pos().y()) + " " + std::to_string(a.pos().x()) + " 150 200");
}
