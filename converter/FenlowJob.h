#pragma once
// One job of the utility from the chosen file to the new pair in place, free
// of widgets: the window and the command-line driver both run it.

#include "converter/JobKind.h"

#include <cstdint>
#include <functional>
#include <string>

class FenlowJob {
public:
    // Texts for the window's "Status:" and "Action :" labels.
    std::function<void(const std::string&)> OnStatus;
    std::function<void(const std::string&)> OnDoing;
    // Messages written so far.
    std::function<void(int)> OnIndexed;
    // Lets pending window messages run between steps.
    std::function<void()> OnStep;

    // Runs the job on the chosen file. A refusal, a limit or a failed file
    // access raises ConverterError; every input file is then as it was and
    // the scratch pair is gone.
    void Run(JobKind kind, const std::string& path);

    int MessageCount() const { return messageCount_; }
    std::int64_t MailboxSize() const { return mailboxSize_; }

private:
    void Status(const std::string& text);
    void Doing(const std::string& text);
    void Step();

    int messageCount_ = 0;
    std::int64_t mailboxSize_ = 0;
};
