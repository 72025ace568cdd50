#pragma once
// The windows' side of the filter run over "Messages Received" (see
// client/core/FilterRun.h): while it works the menus are off and the store is
// busy, the windows the user sees are closed for it and come back after it,
// with the window the user was in in front. A signalled end stops the run
// after the step at hand.

#include "client/RunWindow.h"
#include "client/TChildForm.h"
#include "client/core/FilterRun.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/WaitCursor.h"
#include "store/views/NMailboxViewer.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TMailMainForm;
struct ClientContext;

class FilterRunWindow final : public FilterRunHost, public RunWindow<FilterRunWindow> {
public:
    // Started by RunWindow::Start once user mailboxes exist; whenDone runs
    // once the run has ended, at once when the window of mailbox 1 cannot
    // show it. An error of the start is raised, whenDone run before.
    FilterRunWindow(TMailMainForm& window, ClientContext& context, std::function<void()> whenDone);
    // A window that goes while its run works leaves no busy flag behind.
    ~FilterRunWindow() override;

    // A request while it runs is served by it: whenDone runs with the others.
    void AlsoWhenDone(std::function<void()> whenDone);

private:
    // The window the user was in when the run began: one that stays open is
    // that window, one the run closes is found again by its kind and mailbox.
    struct FrontChild {
        QPointer<TChildForm> Window;
        TChildKind Kind = TChildKind::Other;
        int Mailbox = 0;
    };

    void BetweenMessages(int taken, int moved) override;
    // The windows make way for the run, which starts.
    void Begin() override;
    void MakeWay();
    void Ended(const RunOutcome& outcome);
    // The busy flag, the menus and the setting as before the run.
    void GiveBack();
    void BringBackFront();
    // The held message windows of mailbox n go to its window, when one is open.
    void HandBackMessageWindows(int n);

    TMailMainForm& window_;
    ClientContext& context_;
    // Message windows stay open through the run: the lists of the mailbox
    // windows it closes hand them over, and the lists made anew take them.
    struct HeldMessageWindow {
        int Mailbox;
        NMailboxViewer::MessageWindowSlot Slot;
    };
    std::vector<HeldMessageWindow> held_;
    // The setting as it was before the run.
    const bool saveOpen_;
    // The busy flag, the menus and the setting are as before the run.
    bool gaveBack_ = false;
    std::optional<WorkInProgress> work_;
    std::optional<WaitCursor> wait_;
    std::unique_ptr<FilterRun> run_;
    std::vector<std::function<void()>> whenDone_;
    FrontChild front_;
};
