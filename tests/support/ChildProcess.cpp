/*
 * Lets a test's helper processes die with it and ends them with SIGTERM, allowing three seconds,
 * then SIGKILL; line reads share one caller-owned deadline.
 */
#include "support/ChildProcess.h"

#include <signal.h>
#include <sys/prctl.h>

void EndWithParent(QProcess& p)
{
    // The modifier runs in the child after fork, so Linux sends it SIGTERM once its parent dies.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void EndProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

std::string ReadLineWithin(QProcess& p, const QElapsedTimer& clock, int limitMs)
{
    while (!p.canReadLine()) {
        // The limit counts from the caller's clock, so several reads share one budget.
        const int left = limitMs - int(clock.elapsed());
        if (left <= 0 || !p.waitForReadyRead(left))
            return {};
    }
    return p.readLine().trimmed().toStdString();
}
