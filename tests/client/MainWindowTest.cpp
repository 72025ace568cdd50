#include "client/TMailMainForm.h"
#include "platform/MessageService.h"
#include "store/Settings.h"
#include "support/ScratchEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QToolButton>
#include <sys/stat.h>

namespace {

class FakeChild : public TChildForm {
public:
    explicit FakeChild(TChildKind kind) : kind_(kind) {}
    TChildKind Kind() const override { return kind_; }
    void DeleteCommand() override { ++deletes; }
    void PrintCommand() override { ++prints; }
    std::vector<MergedMenu> MergedMenus() const override { return menus; }
    bool CanClose() override { return allowClose; }
    int deletes = 0, prints = 0;
    bool allowClose = true;
    std::vector<MergedMenu> menus;

private:
    TChildKind kind_;
};

class MainWindowTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        Settings = TSettingsVariables{};
        MessageService::ClearMessages();
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
    }
    void TearDown() override
    {
        MessageService::SetMessageResponder(nullptr);
        ScratchEnvironment::TearDown();
    }
    FakeChild* Open(TMailMainForm& w, TChildKind kind)
    {
        auto* c = new FakeChild(kind);
        QMdiSubWindow* sub = w.AddChild(c);
        sub->show();
        w.MdiArea()->setActiveSubWindow(sub);
        return c;
    }
    static std::vector<std::string> Enabled(TMailMainForm& w)
    {
        std::vector<std::string> on;
        for (const char* b : {"DeleteBtn", "FileBtn", "SaveBtn", "PrintBtn", "PreviousBtn", "NextBtn", "ReplyButton"})
            if (w.Button(b)->isEnabled())
                on.push_back(b);
        for (const char* m : {"Save1", "Print1", "Mergefromfile1"})
            if (w.MenuItem(m)->isEnabled())
                on.push_back(m);
        return on;
    }
    static std::vector<QString> BarTitles(TMailMainForm& w)
    {
        std::vector<QString> out;
        for (QAction* a : w.menuBar()->actions())
            out.push_back(a->text());
        return out;
    }
};

} // namespace

TEST_F(MainWindowTest, EnablingFollowsTheActiveChildKind)
{
    TMailMainForm w;
    w.show();
    using V = std::vector<std::string>;
    EXPECT_EQ(Enabled(w), V{});

    struct Case {
        const char* name;
        TChildKind kind;
        V enabled;
    };
    const Case cases[] = {
        {"mailbox", TChildKind::MailboxWindow, {"DeleteBtn", "FileBtn", "PrintBtn", "ReplyButton", "Print1"}},
        {"view", TChildKind::ViewWindow,
         {"DeleteBtn", "SaveBtn", "PrintBtn", "PreviousBtn", "NextBtn", "ReplyButton", "Save1", "Print1"}},
        {"compose", TChildKind::ComposeWindow, {"SaveBtn", "Save1", "Mergefromfile1"}},
        {"manager", TChildKind::MailboxManager, {}},
    };
    for (const auto& c : cases) {
        w.CloseAll1Click();
        Open(w, c.kind);
        EXPECT_EQ(Enabled(w), c.enabled) << c.name;
    }
}

TEST_F(MainWindowTest, CommandsGoToTheActiveChildOnlyWhenItHasThem)
{
    TMailMainForm w;
    w.show();
    w.PrintBtnClick(); // no child: nothing
    w.Close1Click();
    FakeChild* compose = Open(w, TChildKind::ComposeWindow);
    w.PrintBtnClick();
    w.DeleteBtnClick();
    EXPECT_EQ(compose->prints + compose->deletes, 0);
    FakeChild* box = Open(w, TChildKind::MailboxWindow);
    w.PrintBtnClick();
    w.DeleteBtnClick();
    EXPECT_EQ(box->prints, 1);
    EXPECT_EQ(box->deletes, 1);
    ProgramBusy = true;
    w.DeleteBtnClick();
    ProgramBusy = false;
    EXPECT_EQ(box->deletes, 1);
}

TEST_F(MainWindowTest, ChildMenusMergeByGroupIndex)
{
    TMailMainForm w;
    w.show();
    const std::vector<QString> own = {"&File", "&Mail", "Mail&box", "Set&up", "&Window", "&Help"};
    EXPECT_EQ(BarTitles(w), own);

    FakeChild child(TChildKind::ViewWindow);
    QMenu edit("&Edit"), message("&Message"), file("&File of child");
    child.menus = {{4, &message}, {1, &edit}, {0, &file}};
    auto* c = Open(w, TChildKind::ViewWindow);
    c->menus = child.menus;
    w.MdiArea()->setActiveSubWindow(nullptr);
    w.MdiArea()->setActiveSubWindow(w.MdiArea()->subWindowList().front());
    EXPECT_EQ(BarTitles(w), (std::vector<QString>{"&File of child", "&Edit", "&Mail", "Mail&box", "&Message",
                                                  "Set&up", "&Window", "&Help"}));
    w.CloseAll1Click();
    QApplication::processEvents();
    EXPECT_EQ(BarTitles(w), own);
}

TEST_F(MainWindowTest, WebPagesNeedABrowser)
{
    TMailMainForm w;
    w.Zelvikwebsite1Click();
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(MessageService::Messages()[0].Text,
              "You have not configured a web browser. Use the Setup|Options menu choice to configure one.");
    const std::string out = Dir() + "url.txt";
    WriteFile(Dir() + "browser", "#!/bin/sh\nprintf '%s' \"$1\" > " + out + "\n");
    ::chmod((Dir() + "browser").c_str(), 0700);
    Settings.Options.Browser = Dir() + "browser";
    w.FrequentlyAskeQuestionsFAQ1Click();
    for (int i = 0; i < 200 && !Exists(out); ++i)
        QThread::msleep(10);
    EXPECT_EQ(ReadFile(out), "https://zelvik.example.org/faq.html");
}

TEST_F(MainWindowTest, AChildThatRefusesKeepsTheProgramOpen)
{
    TMailMainForm w;
    w.show();
    FakeChild* c = Open(w, TChildKind::ComposeWindow);
    c->allowClose = false;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.Children().size(), 1u);
    c->allowClose = true;
    EXPECT_TRUE(w.close());
}

#include "client/TAboutDialog.h"
#include "client/TFlash.h"
#include "controls/TRotateLabel.h"
#include <QTimer>
#include "platform/ModalRunner.h"

TEST_F(MainWindowTest, AboutAndSplashShowTheProductIdentity)
{
    std::vector<std::string> captions;
    ModalRunner::SetHook([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "About ZelvikMail 32");
        for (const char* name : {"TitleLabel", "BuildLabel", "CopyrightLabel"})
            captions.push_back(d->findChild<TRotateLabel*>(name)->Caption());
        return 1;
    });
    TMailMainForm w;
    w.MenuItem("About1")->trigger();
    ModalRunner::SetHook(nullptr);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[0], "Zelvik Mail 32 2.30");
    EXPECT_EQ(captions[1], "Build 133");
    EXPECT_FALSE(captions[2].empty());

    TFlash splash(&w);
    EXPECT_EQ(splash.size(), QSize(307, 182));
    EXPECT_EQ(splash.Timer1->interval(), 1000);
}
