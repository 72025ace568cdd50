/*
 * Tests how MessageService reshapes texts and file filters for Qt. It also checks that responders
 * set by a test answer message and file requests in process, with every message recorded. Last, a
 * real modal box must be wide enough to show its whole title.
 */
#include "platform/gui/DialogBorder.h"
#include "platform/gui/MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MessageService, SystemTextsKeepTheirWordsAndBreakAtCarriageReturns)
{
    // A lone \r and a \r\n each become one \n, and the words themselves are left untouched.
    EXPECT_EQ(MessageService::ScreenText("Line one\rLine two\r\nthree"), "Line one\nLine two\nthree");
}

TEST(MessageService, FiltersBecomeQtFilters)
{
    // The text splits on '|' into description and pattern pairs. Each pair becomes 'description
    // (patterns)' and the pairs are joined with ';;'. '*.*' becomes '*', and several patterns
    // split on ';' are joined with spaces.
    EXPECT_EQ(MessageService::QtFilter("Text files (*.txt)|*.txt|All files|*.*"),
              "Text files (*.txt) (*.txt);;All files (*)");
    EXPECT_EQ(MessageService::QtFilter("Pictures|*.gif;*.jpg"), "Pictures (*.gif *.jpg)");
    EXPECT_EQ(MessageService::QtFilter(""), "");
}

TEST(MessageService, TestsAnswerRequestsInProcess)
{
    MessageService::ClearMessages();
    // The responder answers mrYes whenever Yes is among the offered buttons and mrOk otherwise, so
    // no box appears.
    MessageService::SetMessageResponder([](const MessageRequest& r) { return r.Buttons & mbYes ? mrYes : mrOk; });
    EXPECT_EQ(MessageService::MessageDlg("Delete?", MsgDlgType::Confirmation, mbYes | mbNo), mrYes);
    MessageService::ShowMessage("Done");
    // Both the question and ShowMessage are recorded in order, and ShowMessage offers only the OK
    // button.
    ASSERT_EQ(MessageService::Messages().size(), 2u);
    EXPECT_EQ(MessageService::Messages()[0].Text, "Delete?");
    EXPECT_EQ(MessageService::Messages()[1].Buttons, unsigned(mbOK));

    MessageService::SetFileResponder(
        [](const FileRequest& r) { return std::vector<std::string>{r.InitialFolder + "/picked"}; });
    FileRequest f;
    f.InitialFolder = "/tmp";
    EXPECT_EQ(MessageService::FileDialog(f), std::vector<std::string>{"/tmp/picked"});
    // Both are cleared so that later tests in this process are not answered by this test's
    // lambdas.
    MessageService::SetMessageResponder(nullptr);
    MessageService::SetFileResponder(nullptr);
}

TEST(MessageService, ABoxIsWideEnoughForItsWholeCaption)
{
    // A short text under a long caption, as "The spelling check is complete." under the program's title.
    const QString caption = "Zelvik Mail 32 ver. 2.30.133 - Spelling";
    int width = 0, needed = 0;
    QTimer poll;
    // MessageDlg blocks in a modal loop, so a repeating timer looks for the active modal box every
    // 10 ms. It records the box width and the width its title needs, then clicks OK to end the
    // loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            needed = TitleBarWidth(box, box->windowTitle());
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    MessageService::MessageDlg("Done.", MsgDlgType::Information, mbOK, caption.toStdString());
    ASSERT_GT(needed, 0);
    EXPECT_GE(width, needed);
}
