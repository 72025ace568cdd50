#pragma once
// The program's exit without a widget: the list of open windows and the
// settings saved, the child windows closed, the trash emptied when asked,
// each mailbox whose deleted bytes pass the limit compacted, and the MIME
// table written back. One step a timer event, one mailbox a step, so the
// window repaints its gauge in between; it pumps no events of its own.

#include "client/core/RunOutcome.h"

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TMimeManager;
class TNMailBox;

// What the exit asks of the window it closes.
class ExitHost {
public:
    virtual ~ExitHost() = default;
    // The list of open windows into the settings, when they are kept.
    virtual void SaveOpenWindows() = 0;
    virtual void WriteSettings() = 0;
    // Every child window closed, the last made first.
    virtual void CloseChildren() = 0;
    virtual int GaugeValue() = 0;
    virtual void SetGaugeValue(int value) = 0;
    // Status field text, in the mailbox titles' bytes.
    virtual void ShowStatus(const std::string& text) = 0;
    // The MIME table, handed over so nothing uses it once it is written;
    // null when there is none.
    virtual std::unique_ptr<TMimeManager> TakeMimeTable() = 0;
};

struct ExitSettings {
    // Deleted bytes a mailbox may hold before the exit compacts it.
    std::int64_t WasteLimitBytes = 0;
    bool EmptyTrashOnExit = false;
};

class ExitRun {
public:
    ExitRun(TNMailBox& store, ExitHost& host, ExitSettings settings);
    ExitRun(const ExitRun&) = delete;
    ExitRun& operator=(const ExitRun&) = delete;

    void Start();
    // As a signal during the exit: the compaction that is left waits for the
    // next exit, the other steps run at once (when a step is running, as soon
    // as it returns) and the run ends. The exit still completes.
    void Stop();
    bool Running() const { return step_ != Step::Idle && step_ != Step::Done; }

    // Completed, or failed with the error that ended the exit at its step;
    // the steps after it are left out. A mailbox that cannot be compacted is
    // said in the status field and does not fail the exit.
    std::function<void(const RunOutcome&)> OnFinished;

private:
    enum class Step { Idle, SaveOpenWindows, SaveSettings, CloseChildren, EmptyTrash, Compact, SaveMimeTable, Done };
    void Advance();
    void RunStep();
    void CompactNext();
    void Finish(const RunOutcome& outcome);

    TNMailBox& store_;
    ExitHost& host_;
    const ExitSettings settings_;
    QTimer timer_;
    Step step_ = Step::Idle;
    bool inStep_ = false;
    bool stopped_ = false;
    // The compaction: the next mailbox, the count, and the gauge's share of each.
    int mailbox_ = 0, mailboxes_ = 0, gaugeStep_ = 0;
};
