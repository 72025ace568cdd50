// What a new user sees first: the captions and title-bar buttons of the
// windows, as the windows of the original system had them.

#include "client/TAboutDialog.h"
#include "client/TAdvOptionsForm.h"
#include "client/TColourAndFontDlg.h"
#include "client/ClientContext.h"
#include "client/TGetMailForm.h"
#include "client/TMultiPOPSetupDlg.h"
#include "client/TOptionsForm.h"
#include "client/TPasswordDlg.h"
#include "client/TPrintProgress.h"
#include "client/TSetupForm.h"
#include "client/TSignatureForm.h"
#include "client/TTransferForm.h"
#include "client/TUUdecode.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ZvkApplication.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "support/ScratchEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <functional>
#include <memory>

namespace {

// Builds bare dialogs with a context that points at the fixture's mailbox, attachments and address
// book. Those are members, so they outlive each test's dialogs. The mailbox lives in a folder
// under the program directory.
class DialogBordersTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        mailbox.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        context.Mailbox = &mailbox;
        context.Attachments = &attachments;
        context.AddressBook = &addressBook;
    }
    TNMailBox mailbox;
    TAttachmentManager attachments;
    TAddressBook addressBook;
    ClientContext context;
};

} // namespace

TEST_F(DialogBordersTest, CaptionsAreTheDesignedOnesWithoutTheApplicationTitle)
{
    // Resets the title to its default first, so a title set by an earlier test cannot leak into
    // these checks.
    ZvkApplication::SetTitle(ZvkApplication::DefaultTitle());
    EXPECT_EQ(ZvkApplication::Title(), "Zelvik Mail 32 ver. 2.30.133");
    EXPECT_EQ(MessageService::ApplicationTitle(), "Zelvik Mail 32 ver. 2.30.133");
    // The window system appends a display name to every caption: there is none.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(DialogBordersTest, DialogsHaveTheirCaptionsAndBorderIcons)
{
    struct Case {
        const char* Caption;
        std::function<QDialog*()> Make;
        BorderIcons Icons;
    };
    // Each case gives the expected caption, a factory for the dialog, and the title-bar buttons it
    // should have.
    const Case cases[] = {
        {"About ZelvikMail 32", [] { return new TAboutDialog(nullptr); }, BorderIcons::None},
        {"Password", [] { return new TPasswordDlg(nullptr); }, BorderIcons::None},
        {"Zelvik Mail Network Setup", [] { return new TSetupForm(nullptr); }, BorderIcons::None},
        {"Zelvik Mail Options", [] { return new TOptionsForm(nullptr); }, BorderIcons::None},
        {"Advanced Options", [] { return new TAdvOptionsForm(nullptr); }, BorderIcons::None},
        {"Message Signature", [] { return new TSignatureForm(nullptr); }, BorderIcons::None},
        {"Multi POP3 setup", [] { return new TMultiPOPSetupDlg(nullptr); }, BorderIcons::None},
        {"Change Fonts and Colours", [] { return new TColourAndFontDlg(nullptr); }, BorderIcons::None},
        {"UUdecode", [] { return new TUUdecode(nullptr); }, BorderIcons::None},
        {"Getting Mail", [] { return new TGetMailForm(nullptr, [] {}); }, BorderIcons::SystemMenuAndMinimize},
        {"File Message(s)", [] { return new TTransferForm(nullptr); }, BorderIcons::SystemMenu},
        {"Print Progress", [] { return new TPrintProgress(nullptr); }, BorderIcons::SystemMenu},
    };
    for (const Case& c : cases) {
        // Each dialog is owned here and deleted after its checks.
        std::unique_ptr<QDialog> d(c.Make());
        EXPECT_EQ(d->windowTitle().toStdString(), c.Caption);
        const Qt::WindowFlags f = d->windowFlags();
        EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint) << c.Caption;
        // A minimise button only with SystemMenuAndMinimize; a system menu and close button only
        // when the icons are not None.
        EXPECT_EQ(bool(f & Qt::WindowMinimizeButtonHint), c.Icons == BorderIcons::SystemMenuAndMinimize) << c.Caption;
        EXPECT_EQ(bool(f & Qt::WindowSystemMenuHint), c.Icons != BorderIcons::None) << c.Caption;
        EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), c.Icons != BorderIcons::None) << c.Caption;
        EXPECT_TRUE(f & Qt::CustomizeWindowHint) << c.Caption << ": no button the window system adds of its own";
        // Only the About dialog stays on top.
        EXPECT_EQ(bool(f & Qt::WindowStaysOnTopHint), std::string(c.Caption) == "About ZelvikMail 32") << c.Caption;
        // A border the user cannot drag: no window manager offers to maximise
        // it. Polished and laid out as showing would, without the work some
        // dialogs start when shown.
        d->ensurePolished();
        // Activating the layout sets the dialog's size limits without showing it; a fixed border
        // then has equal minimum and maximum sizes.
        if (d->layout())
            d->layout()->activate();
        EXPECT_EQ(d->minimumSize(), d->maximumSize()) << c.Caption;
    }
}

TEST_F(DialogBordersTest, TheFileMessageDialogIsWideEnoughForItsWholeCaption)
{
    // Designed 183 pixels wide, it showed "File ... ge(s)".
    TTransferForm d(nullptr);
    // TitleBarWidth gives the room the caption needs, and the fixed width must be at least that.
    EXPECT_GE(d.minimumWidth(), TitleBarWidth(&d, d.windowTitle()));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
}
