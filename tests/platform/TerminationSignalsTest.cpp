// SIGTERM and SIGINT as the program takes them over: recorded from the start,
// acted on by whichever receiver the program has set up by then. In a binary
// of its own, as the handlers stay for the whole process.
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// Turns of the loop until done, for at most ms: a notifier fires at the next turn.
bool TurnUntil(const std::function<bool()>& done, int ms = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}
} // namespace

TEST(TerminationSignals, EachReceiverActsOnASignalThatCameBeforeIt)
{
    TerminationSignals::Hold();
    ASSERT_FALSE(TerminationSignals::Received());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(TerminationSignals::Received()) << "recorded, the process still here";

    QObject first, second;
    int firstRuns = 0, secondRuns = 0;
    TerminationSignals::ActOn(&first, [&] { ++firstRuns; });
    EXPECT_TRUE(TurnUntil([&] { return firstRuns > 0; }));
    // The first receiver has taken the signal out of the pipe; the one that
    // replaces it (a later stage of the start) must still act on it.
    TerminationSignals::ActOn(&second, [&] { ++secondRuns; });
    EXPECT_TRUE(TurnUntil([&] { return secondRuns > 0; }));
    EXPECT_EQ(firstRuns, 1);

    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(TurnUntil([&] { return secondRuns > 1; })) << "a later signal goes to the receiver set last";
    EXPECT_EQ(firstRuns, 1);
}
