#pragma once
// A program built with its start points (StartPointProbe.cpp), run by a test
// as a child process: the test waits for a point it reached or a window it
// showed, and signals it there.

#include <QProcess>
#include <string>

class StartedProgram {
public:
    // Reports go to files in reportDir, which is made when missing.
    StartedProgram(std::string binary, std::string reportDir);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // With holdAt the program stops at that point until it is signalled.
    bool Start(const std::string& holdAt = {},
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    // True once the point ("window", "running") or the window ("shown-Flash")
    // was reported; false when the limit passed or the program ended first.
    bool WaitFor(const std::string& report);
    // SIGTERM to the program only, never to a process group.
    void Signal();
    // Sends the signal; true when the program ended within limitMs by
    // returning from main with exit status 0.
    bool Terminate(int limitMs);
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    QProcess& Process() { return process_; }
    // Where a report of that name appears (a peer of the test may write one too).
    std::string ReportPath(const std::string& report) const { return reportDir_ + "/" + report; }

private:
    std::string binary_;
    std::string reportDir_;
    QProcess process_;
};
