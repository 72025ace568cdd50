// A dialog shown modally returns once it is closed, also when it was closed
// while it was being shown: showing a splash window lets events run, and a
// termination signal acted on there closes every open dialog.
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ModalRunner, ASplashClosedByTheEndWhileItShowsReturnsAsCancel)
{
    ProgramEnd::Reset();
    QDialog splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    // Runs at the first turn of events, which showing the splash makes.
    QTimer::singleShot(0, [] { ProgramEnd::Request(); });
    // A loop that would wait for a close that has been is ended from outside.
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::exit(0);
    });
    watchdog.start(20000);
    EXPECT_EQ(ModalRunner::ShowModal(&splash), QDialog::Rejected);
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(splash.isVisible());
    ProgramEnd::Reset();
}
