/*
 * Tests drive TTrayIcon through a FakeTray backend that records its adds, removes, modifies and
 * tip in a State struct owned by the fixture, and through an ApplicationWindow wrapped around a
 * real QMainWindow. Minimise and restore reach the icon only by way of the window. The fixture
 * minimises the window and pumps events, and counters fed by OnMinimize and OnRestore show what
 * the icon heard. SetUp sets the window icon and the application title, and installs a responder
 * that answers every message box with OK. Errors that go through the window's default handler
 * therefore end up in MessageService's recorded messages. The last test passes a null backend, so
 * the icon queries the real desktop.
 */
#include "controls/ApplicationWindow.h"
#include "controls/TTrayIcon.h"
#include "platform/AppError.h"
#include "platform/gui/MessageService.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// A notification area that records what the component asks of it.
class FakeTray : public TrayIconBackend {
public:
    // State belongs to the fixture and outlives every FakeTray, so tests can still read it after
    // the icon and its backend are destroyed.
    struct State {
        bool Available = true;
        // Add fails when Refuse is set or Available is false, but it counts the attempt in Adds
        // either way, so an unchanged Adds proves the icon never tried.
        bool Refuse = false;
        bool Shown = false;
        int Adds = 0, Removes = 0, Modifies = 0;
        QString Tip;
    };
    explicit FakeTray(State& s) : s_(s) {}
    bool Available() const override { return s_.Available; }
    bool Add(const QIcon&, const QString& tip) override
    {
        ++s_.Adds;
        if (s_.Refuse || !s_.Available)
            return false;
        s_.Shown = true;
        s_.Tip = tip;
        return true;
    }
    void Remove() override
    {
        ++s_.Removes;
        s_.Shown = false;
    }
    // Modify updates the tip whether or not anything is shown; TipFollowsHint depends on this.
    void Modify(const QIcon&, const QString& tip) override
    {
        ++s_.Modifies;
        s_.Tip = tip;
    }

private:
    // A reference, so every change lands in the fixture's State.
    State& s_;
};

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QPixmap pm(16, 16);
        pm.fill(Qt::blue);
        QApplication::setWindowIcon(QIcon(pm));
        MessageService::SetApplicationTitle("Zelvik Mail 32 ver. 2.30.133");
        window.show();
        app.SetWindow(&window);
        // Every box is answered mrOk so no dialog waits, and ClearMessages empties the record so
        // each test sees only its own messages.
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        MessageService::ClearMessages();
    }
    // The user minimises the main window; the application hears of it once the change has settled.
    void Minimize()
    {
        window.showMinimized();
        // processEvents delivers the window-state change to the application before the test checks
        // the result.
        QCoreApplication::processEvents();
    }
    std::unique_ptr<TTrayIcon> MakeTray()
    {
        auto b = std::make_unique<FakeTray>(tray);
        // The raw pointer stays valid only while the TTrayIcon that owns the backend lives;
        // AreaBecomes calls through it.
        backend = b.get();
        auto t = std::make_unique<TTrayIcon>(nullptr, std::move(b), &app);
        t->OnMinimize = [this](QObject*) { ++minimizes; };
        t->OnRestore = [this](QObject*) { ++restores; };
        return t;
    }

    // The desktop's notification area ends or starts; an icon in it goes with it.
    void AreaBecomes(bool available)
    {
        tray.Available = available;
        // Shown is cleared before OnAreaChanged because a vanished or new area holds no icon, so
        // Shown can only be true afterwards through a fresh Add.
        tray.Shown = false;
        backend->OnAreaChanged();
        QCoreApplication::processEvents();
    }

    QMainWindow window;
    ApplicationWindow app;
    FakeTray::State tray;
    FakeTray* backend = nullptr;
    int minimizes = 0, restores = 0;
};

TEST_F(TrayIconTest, IconOnlyWhileMinimisedWithoutSeparateIcon)
{
    auto t = MakeTray();
    t->SetActive(true);
    EXPECT_FALSE(tray.Shown);
    // The icon is active but the window is not minimised, so the icon is pending and nothing has
    // been added yet.
    EXPECT_TRUE(t->IconPending());

    Minimize(); // the application's minimise event arrives through the window
    EXPECT_TRUE(tray.Shown);
    EXPECT_FALSE(window.isVisible()) << "off the task bar while the icon stands in for it";
    EXPECT_TRUE(t->Minimised());
    EXPECT_EQ(minimizes, 1);

    app.Restore(); // what a double click on the icon leads to
    EXPECT_FALSE(tray.Shown);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(t->Minimised());
    EXPECT_EQ(restores, 1);
}

TEST_F(TrayIconTest, SeparateIconStaysWhileShownUntilInactive)
{
    auto t = MakeTray();
    t->SetActive(true);
    t->SetSeparateIcon(true);
    EXPECT_TRUE(tray.Shown);
    Minimize();
    // Adds stays at 1 because minimising with a separate icon already shown adds nothing.
    EXPECT_EQ(tray.Adds, 1) << "already there";
    app.Restore();
    EXPECT_TRUE(tray.Shown) << "restoring keeps a separate icon";
    t->SetSeparateIcon(false);
    EXPECT_FALSE(tray.Shown);
    t->SetSeparateIcon(true);
    // Deactivating removes even a separate icon.
    t->SetActive(false);
    EXPECT_FALSE(tray.Shown);
}

TEST_F(TrayIconTest, InactiveIconNeitherHidesNorShows)
{
    auto t = MakeTray();
    // The icon was never activated.
    Minimize();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(tray.Adds, 0);
    EXPECT_EQ(minimizes, 1) << "the event is still reported";
}

TEST_F(TrayIconTest, RefusedIconLeavesTheWindowReachable)
{
    tray.Refuse = true;
    auto t = MakeTray();
    t->SetActive(true);
    // Calling AppMinimize directly lets the error reach the test instead of the window's handler;
    // Minimised and the minimise event still register.
    EXPECT_THROW(t->AppMinimize(qApp), EAppError);
    EXPECT_TRUE(window.isVisible()) << "a hidden window with no icon could not be reached";
    EXPECT_TRUE(t->IconPending());
    EXPECT_TRUE(t->Minimised());
    EXPECT_EQ(minimizes, 1);

    // Through the window the error becomes the message box of the default handler.
    window.showNormal();
    // The restore has to settle first, otherwise the next showMinimized would be no state change
    // and no event would arrive.
    QCoreApplication::processEvents();
    Minimize();
    EXPECT_TRUE(window.isVisible());
    ASSERT_FALSE(MessageService::Messages().empty());
    EXPECT_EQ(MessageService::Messages().back().Text, "Cannot create shell notification icon");
}

TEST_F(TrayIconTest, RefusalWhenActivatingReachesTheCaller)
{
    tray.Refuse = true;
    auto t = MakeTray();
    try {
        // With a separate icon, activation adds the icon at once, so the refusal surfaces from
        // SetActive; FAIL is reached only if neither call throws.
        t->SetSeparateIcon(true);
        t->SetActive(true);
        FAIL() << "no error";
    } catch (const EAppError& e) {
        EXPECT_STREQ(e.what(), "Cannot create shell notification icon");
    }
    // A refused add leaves the icon pending rather than dropped.
    EXPECT_TRUE(t->IconPending());
}

TEST_F(TrayIconTest, TheWindowIsNeverHiddenWithoutAnIconInAnArea)
{
    auto t = MakeTray();
    t->SetActive(true);
    Minimize();
    ASSERT_TRUE(tray.Shown);
    ASSERT_FALSE(window.isVisible());

    AreaBecomes(false); // the area ends while the window hides behind its icon
    EXPECT_TRUE(window.isVisible()) << "back as a click on the icon brings it";
    EXPECT_FALSE(window.isMinimized());
    // The icon waits for a new area, and the window counts as restored, which raises restores to
    // 1.
    EXPECT_TRUE(t->IconPending());
    EXPECT_FALSE(t->Minimised());
    EXPECT_EQ(restores, 1);

    AreaBecomes(true);
    EXPECT_FALSE(tray.Shown) << "a shown window needs no icon";
    // Adds is still 1: the new area did not bring an add, because the window is shown.
    EXPECT_EQ(tray.Adds, 1);

    AreaBecomes(false);
    Minimize(); // with no area the window only minimises
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    // Adds unchanged, and FakeTray counts even refused adds, so the icon did not try Add without
    // an area.
    EXPECT_EQ(tray.Adds, 1);
    EXPECT_EQ(minimizes, 2);

    AreaBecomes(true); // a new area takes the icon, and the window goes behind it
    EXPECT_TRUE(tray.Shown);
    // The second add comes only from the area's return while the window is minimised.
    EXPECT_EQ(tray.Adds, 2);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayIconTest, NoNotificationAreaNoHiding)
{
    // The area is missing before the icon exists; Adds staying at 0 shows the icon checks
    // Available before it adds.
    tray.Available = false;
    auto t = MakeTray();
    t->SetActive(true);
    Minimize();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(tray.Adds, 0);
}

TEST_F(TrayIconTest, TipFollowsHint)
{
    auto t = MakeTray();
    EXPECT_EQ(t->Tip(), "Zelvik Mail 32 ver. 2.30.133") << "the application's title until a hint is set";
    t->SetActive(true);
    // A 70-character hint comes back cut to its first 63 characters, both from Tip and in the
    // backend.
    t->SetHint(std::string(70, 'h'));
    EXPECT_EQ(t->Tip(), QString(63, u'h'));
    EXPECT_EQ(tray.Tip, QString(63, u'h')) << "modified also while the icon is not shown";
    t->SetHint("");
    EXPECT_TRUE(t->Tip().isEmpty()) << "an empty hint gives no tip, not the title again";
}

TEST_F(TrayIconTest, OwnIconChangesNothing)
{
    auto t = MakeTray();
    t->SetActive(true);
    const int before = tray.Modifies;
    // Setting the icon it already has causes no Modify; a different pixmap causes exactly one.
    t->SetIcon(t->Icon());
    EXPECT_EQ(tray.Modifies, before);
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    t->SetIcon(QIcon(pm));
    EXPECT_EQ(tray.Modifies, before + 1);
}

TEST_F(TrayIconTest, MouseActionsOnTheIcon)
{
    FakeTray* backend = nullptr;
    {
        auto b = std::make_unique<FakeTray>(tray);
        backend = b.get();
        // The icon is built on the stack instead of through MakeTray so that OnClick can compare
        // its sender with &t.
        TTrayIcon t(nullptr, std::move(b), &app);
        int clicks = 0, doubles = 0, rights = 0;
        Qt::MouseButton button = Qt::NoButton;
        t.OnClick = [&](QObject* s) {
            ++clicks;
            EXPECT_EQ(s, &t);
        };
        t.OnDblClick = [&](QObject*) { ++doubles; };
        t.OnRightClick = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers m, int, int) {
            ++rights;
            button = b;
            EXPECT_EQ(m, Qt::NoModifier);
        };
        QMenu menu;
        menu.addAction("Restore");
        t.PopupMenu = &menu;

        // Here LeftUp fires one click and LeftDoubleClick one double click.
        backend->OnAction(TrayIconBackend::Action::LeftUp);
        backend->OnAction(TrayIconBackend::Action::LeftDoubleClick);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(doubles, 1);
        // A host that only activates: its click is the double click as well.
        backend->OnAction(TrayIconBackend::Action::Activate);
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(doubles, 2);

        // Shown and no separate icon: no menu, but the event fires.
        backend->OnAction(TrayIconBackend::Action::RightUp);
        EXPECT_FALSE(menu.isVisible());
        EXPECT_EQ(rights, 1);
        EXPECT_EQ(button, Qt::RightButton);

        t.SetSeparateIcon(true);
        // With a separate icon shown, a right click pops the menu.
        backend->OnAction(TrayIconBackend::Action::RightUp);
        EXPECT_TRUE(menu.isVisible());
        menu.hide();

        t.SetSeparateIcon(false);
        window.hide();
        backend->OnAction(TrayIconBackend::Action::RightUp);
        EXPECT_TRUE(menu.isVisible()) << "hidden program: the menu pops up";
        menu.hide();
        // Each of the three RightUp actions fired OnRightClick, whether or not the menu appeared.
        EXPECT_EQ(rights, 3);
    }
}

TEST_F(TrayIconTest, MenuDestroyedIsDropped)
{
    auto t = MakeTray();
    {
        QMenu menu;
        t->PopupMenu = &menu;
    }
    // PopupMenu is a guarded pointer that clears itself when the menu is deleted.
    EXPECT_TRUE(t->PopupMenu.isNull());
}

TEST_F(TrayIconTest, DestroyedIconStopsHearingTheApplication)
{
    {
        auto t = MakeTray();
        t->SetActive(true);
        t->SetSeparateIcon(true);
        EXPECT_TRUE(tray.Shown);
    }
    EXPECT_FALSE(tray.Shown) << "removed when destroyed";
    // The destroyed icon leaves app.OnMinimize empty, so the next minimise neither hides the
    // window nor reaches the counter.
    EXPECT_FALSE(app.OnMinimize);
    Minimize();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(minimizes, 0);
}

} // namespace

namespace {

// The desktop's own notification area: none exists under the offscreen platform.
TEST(TrayIconOnDesktop, NoNotificationAreaKeepsTheWindow)
{
    QMainWindow window;
    window.show();
    ApplicationWindow app;
    app.SetWindow(&window);
    // A null backend makes the icon use the desktop's own notification area.
    TTrayIcon t(nullptr, nullptr, &app);
    EXPECT_FALSE(t.ShellAvailable());
    t.SetActive(true);
    t.SetSeparateIcon(true);
    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    // The icon stays pending and the window counts as minimised even though no icon exists.
    EXPECT_TRUE(t.IconPending());
    EXPECT_TRUE(t.Minimised());
}

} // namespace
