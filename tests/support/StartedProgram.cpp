/*
 * Runs a program as a child process whose reports go to reportDir_, with an optional point to hold
 * at. It then polls that folder for the named report file, up to a limit, while the Qt event loop
 * keeps turning. Signal and Terminate send SIGTERM and judge how the child exited. Start must come
 * first for the other calls to mean anything, and the destructor kills a child that is still
 * running.
 */
#include "StartedProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <filesystem>

namespace {

// Generous: a program starting on a machine busy with other builds may take
// many seconds to reach a point; a program that never gets there fails.
constexpr int kReportLimitMs = 60000;

} // namespace

StartedProgram::StartedProgram(std::string binary, std::string reportDir)
    : binary_(std::move(binary)), reportDir_(std::move(reportDir))
{
    std::filesystem::create_directories(reportDir_);
}

StartedProgram::~StartedProgram()
{
    // Kill, then a bounded wait, so the child is not left behind and the destructor cannot block
    // indefinitely.
    if (Running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool StartedProgram::Start(const std::string& holdAt, QProcessEnvironment env)
{
    env.insert("ZVK_START_POINTS_DIR", QString::fromStdString(reportDir_));
    // Removed instead of inherited, so a hold set in the test's own environment does not stop the
    // child.
    if (holdAt.empty())
        env.remove("ZVK_HOLD_AT");
    else
        env.insert("ZVK_HOLD_AT", QString::fromStdString(holdAt));
    process_.setProcessEnvironment(env);
    // The child's output goes to the test's own standard output and error.
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QString::fromStdString(binary_), {});
    return process_.waitForStarted(kReportLimitMs);
}

bool StartedProgram::WaitFor(const std::string& report)
{
    const std::filesystem::path path = std::filesystem::path(reportDir_) / report;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kReportLimitMs) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            return true;
        // Once the child has ended, the file is checked one last time, since it may have been
        // written just before the exit.
        if (process_.waitForFinished(0) || !Running())
            return std::filesystem::exists(path, ec);
        // Lets QProcess take in the child's state changes between polls.
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return false;
}

void StartedProgram::Signal()
{
    const qint64 pid = process_.processId();
    if (pid > 0 && Running())
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

bool StartedProgram::Terminate(int limitMs)
{
    Signal();
    // When the child had already ended, the status of that run is judged without waiting.
    if (Running() && !process_.waitForFinished(limitMs))
        return false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}
