/*
 * Checks BackgroundStep, which runs queued callables one at a time on a thread other than the
 * caller's. It holds the exception a step throws and gives it out once, from Wait or from the next
 * Start. Settle and destruction discard a held exception instead.
 */
#include "converter/BackgroundStep.h"
#include "converter/ConverterError.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

ConverterError DiskFull() { return ConverterError(ConverterError::FileAccess, "disk full"); }

TEST(BackgroundStepTest, StepsRunOneAfterAnotherOffTheCallingThread)
{
    BackgroundStep step;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> done;
    // elsewhere stays true only if every step ran off the caller's thread; done is pushed to
    // without a lock, which only works because steps never overlap.
    bool elsewhere = true;
    for (int i = 0; i < 100; ++i)
        step.Start([&, i] {
            done.push_back(i);
            elsewhere = elsewhere && std::this_thread::get_id() != caller;
        });
    step.Wait();
    ASSERT_EQ(done.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(done[i], i);
    EXPECT_TRUE(elsewhere);
}

TEST(BackgroundStepTest, AFailureComesOutOnceOfWaitOrOfTheNextStart)
{
    BackgroundStep step;
    step.Start([] { throw DiskFull(); });
    EXPECT_THROW(step.Wait(), ConverterError);
    // The second Wait finds nothing, since the failure is handed out only once.
    EXPECT_NO_THROW(step.Wait());

    step.Start([] { throw DiskFull(); });
    bool ran = false;
    EXPECT_THROW(step.Start([&] { ran = true; }), ConverterError);
    step.Wait();
    EXPECT_FALSE(ran) << "a step after a failed one is not started";
}

TEST(BackgroundStepTest, SettleAndTheEndDropAFailure)
{
    BackgroundStep step;
    step.Start([] { throw DiskFull(); });
    step.Settle();
    EXPECT_NO_THROW(step.Wait());
    {
        BackgroundStep ending;
        // The destructor drops the failure without throwing; a throw would terminate the test run.
        ending.Start([] { throw DiskFull(); });
    }
}

} // namespace
