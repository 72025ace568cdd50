#pragma once
// Helper processes a test starts (servers, daemons, stand-ins): they end
// with the test binary, and are ended politely, then firmly.

#include <QElapsedTimer>
#include <QProcess>
#include <string>

// A test binary that dies leaves no helper behind.
void EndWithParent(QProcess& p);
// SIGTERM, then SIGKILL when it does not end in time.
void EndProcess(QProcess& p);
// A line of p's output, trimmed, while clock has not passed limitMs; empty when none came.
std::string ReadLineWithin(QProcess& p, const QElapsedTimer& clock, int limitMs);
