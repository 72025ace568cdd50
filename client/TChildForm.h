#pragma once
// Base of the windows shown inside the main window's MDI area. The main
// window routes its tool-bar and menu commands to the active child through
// these operations; a kind that has no such command keeps the empty default.

#include <QWidget>
#include <string>
#include <vector>

class QMenu;
struct TAppearance;

enum class TChildKind { MailboxWindow, ViewWindow, ComposeWindow, MailboxManager, AddressBook, Other };

class TChildForm : public QWidget {
    Q_OBJECT
public:
    explicit TChildForm(QWidget* parent = nullptr);

    virtual TChildKind Kind() const = 0;

    // Routed commands (Delete, Move, Save, Print, Previous, Next, Reply, Forward, Redirect).
    virtual void DeleteCommand() {}
    virtual void MoveCommand() {}
    // The lines the Save command writes; empty when the window has none.
    virtual std::vector<std::string> SaveLines() const { return {}; }
    // The Save command: SaveLines to a text file the user chooses.
    void SaveCommand();
    virtual void PrintCommand() {}
    // "Load from file...": a chosen file appended to the window's text.
    virtual void MergeFromFileCommand() {}
    virtual void PreviousCommand() {}
    virtual void NextCommand() {}
    virtual void ReplyCommand() {}
    virtual void ForwardCommand() {}
    virtual void RedirectCommand() {}

    // Menus merged into the main window's bar while this child is current,
    // each with its group index.
    struct MergedMenu {
        int GroupIndex;
        QMenu* Menu;
    };
    virtual std::vector<MergedMenu> MergedMenus() const { return {}; }

    // The mailbox a mailbox window shows; 0 for other windows.
    virtual int MailboxNumber() const { return 0; }

    // Mailbox n left the list: true when this window must close; a window
    // of a later mailbox takes its number one lower.
    virtual bool MailboxRemoved(int) { return false; }

    // New fonts and colours: each kind takes those of its own text.
    virtual void ApplyAppearance(const TAppearance&) {}

    // Asked before the main window closes; false keeps everything open.
    virtual bool CanClose() { return true; }

    // Closes the window with its frame; closing only the form would leave an empty frame.
    void CloseWindow();

signals:
    // The child became active or was shown: the main window re-runs its enabling rule.
    void Activated(TChildForm* form);

protected:
    bool event(QEvent* e) override;
    // Escape closes the window (through its close query) while the focus is in it.
    void CloseOnEscape();
    // The file of a "Save Message Text" dialog (for saving or opening); empty when cancelled.
    static std::string PickMessageTextFile(bool save, const std::string& filter);
};
