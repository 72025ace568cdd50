#pragma once
// The client's frame window: menus, tool bar, status bar, the MDI area with
// the child windows, and the start-up and shutdown of the whole program.

#include "client/ClientContext.h"
#include "client/TChildForm.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class ExitWindow;
class FilterRunWindow;
class MailCheckWindow;
class TAddressBook;
class TNewMessageForm;
class TAttachmentManager;
class TMimeManager;
class TNMailBox;
class SoundPlayer;
class TPanelClock;
class TRASForm;
class DialUpService;
class TTrayIcon;
class SendQueueWindow;
enum class TManagerCommand;

class TMailMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMailMainForm(QWidget* parent = nullptr);
    ~TMailMainForm() override;

    QMdiArea* MdiArea() const { return mdi_; }
    // Adds a child window to the MDI area; the main window owns it.
    QMdiSubWindow* AddChild(TChildForm* child);
    // The active child, or none.
    TChildForm* ActiveChild() const;
    // The children from the first (topmost) to the last.
    std::vector<TChildForm*> Children() const;

    // The enabling rule: form is the window that asks (a child, or none for the main window).
    void FormActivate(TChildForm* form);
    void DoFormActivate() { FormActivate(nullptr); }

    // Status field texts (mail check, send queue, dial-up).
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // Commands.
    void DeleteBtnClick();
    void FileBtnClick();
    void SaveBtnClick();
    void NewBtnClick();
    // A compose window with to in its To field, owned by this window.
    void OpenComposeWindow(const std::string& to);
    // A new compose window, shown and active; null when none can be made.
    TNewMessageForm* NewComposeWindow();
    // The start-up's command-line argument: one with "@" opens a compose window to it.
    void CommandLineCompose(const std::string& argument);
    void Mergefromfile1Click();
    void PrintBtnClick();
    void PreviousBtnClick();
    void NextBtnClick();
    void Reply1Click();
    void ForwardBtnClick();
    void RedirectBtnClick();
    void CloseAll1Click();
    void ArrangeIcons1Click();
    void Cascade1Click();
    void Close1Click();
    void Zelvikwebsite1Click();
    void FrequentlyAskeQuestionsFAQ1Click();
    void Setup1Click();
    void Options1Click();
    void AdvancedOptions1Click();
    void Signature1Click();
    void MultiPOP3setup1Click();
    void Fonts1Click();
    // "RAS Setup...": the dial-up window, or the word that there is no dial-up service.
    void RAS2Click();
    void PrintSetup1Click();
    // The mailbox manager: in full, toggled by the tool button, as a selector.
    void Manager1Click();
    void MailBoxManClick();
    void SelectMailBox1Click();
    // Opens the address book window, brings it to the front, or closes it when it is the active child.
    void AddressBook1Click();
    // Closes every open address book window, from the last to the first.
    void CloseAddressBookWindows();

    // Mail filters and the kill list.
    void FilterBtnClick();
    void MailboxFilters1Click();
    void KillList1Click();
    // Starts the run of the filters over mailbox 1 (FilterRunWindow), which
    // goes on in steps after the call; whenDone runs once the run has ended
    // (at once when there is none to run).
    void RunMailboxFilters(std::function<void()> whenDone = {});
    // Every menu of the bar but Help, the merged ones included, off for a filter run.
    void EnableRunMenus(bool on);

    // The mail check of every account in use (MailCheckWindow), and its automatic start every
    // Options\AutoCheckMinutes minutes on the 60-second SystemTimer.
    // whenDone runs once the check (and the filter run after it) has ended, at
    // once when no check starts.
    void CheckMail2Click(std::function<void()> whenDone = {});
    void SystemTimerTimer();
    void PlayMailSound(const char* name);
    // Sends every message of the pending mailbox, then checks mail when CheckWhenSending is on.
    void SendQueuedBtnClick();

    // Tool-bar buttons and menu items by their names.
    QToolButton* Button(const std::string& name) const;
    QAction* MenuItem(const std::string& name) const;
    QMenu* Menu(const std::string& name) const;

    // Start-up (runs once, when the window is first shown) and shutdown.
    void DoStartup();
    // Brings the window of mailbox n to the front, making it when there is none.
    void OpenMailboxWindow(int n);
    // A filter run keeps the view windows open; the shutdown closes them.
    void SaveChildWindows(bool closeViewWindows = true);
    // The list of open windows as the settings hold it; a read that failed
    // is raised when the list is used.
    struct SavedWindows {
        std::vector<int> Mailboxes;
        bool ManagerOpen = true, ManagerOnTop = true;
        std::exception_ptr Problem;
    };
    static SavedWindows ReadSavedWindows();
    void RestoreChildWindows();
    void RestoreChildWindows(const SavedWindows& saved);
    // A termination signal: close now, or as soon as running work has ended.
    void SignalClose();
    // The window manager asked to close the window while a modal dialog blocks
    // it (Qt drops such a request): during running work, say why it stays.
    void CloseRequestedWhileBlocked();
    // Runs once the window has accepted its close. Qt ends the program by
    // itself only when the last visible window closes, never for a window
    // hidden in the notification area, so the program ends here.
    std::function<void()> OnClosed;
    // The start-up has run to its end (the check at the start and what follows it included).
    std::function<void()> OnStartedUp;

    // What the windows share; handed to every window the main window makes.
    ClientContext& Context() { return context_; }
    // The status bar's gauge (the exit's progress).
    QProgressBar* Gauge() const { return gauge_; }
    // The MIME table, handed over to the exit, which writes it back; null when there is none.
    std::unique_ptr<TMimeManager> TakeMimeTable();

    TNMailBox* Mailbox = nullptr;
    TAttachmentManager* AttachmentManager = nullptr;
    TAddressBook* AddressBook2 = nullptr;
    TTrayIcon* TrayIcon1 = nullptr;
    TPanelClock* PanelClock1 = nullptr;
    QTimer* SystemTimer = nullptr;
    SoundPlayer* MediaPlayer1 = nullptr;
    // The dial-up window, made by the start-up when the dial-up service is there.
    TRASForm* RASSetupForm = nullptr;
    bool RASAvailable = false;
    // Some account of the current check stored a message.
    bool NewMailArrived = false;

    int MinutesLeft = 0;
    bool MainWindowVisible = true;
    bool SetupDialogsShown = false;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The start-up after the check of its start: setup dialogs, the saved windows, the command line.
    void FinishStartup(const SavedWindows& saved);
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildTrayIcon();
    void CurrentChildChanged(QMdiSubWindow* sub);
    void MergeMenus(TChildForm* child);
    bool RoutedAllowed() const;
    // Where a new child window opens when it has no stored position.
    QPoint DefaultChildPosition(QMdiSubWindow* sub) const;
    void ShowHint(const QString& hint);
    bool ShutdownRefused();
    // The start-up box naming the files where the last end kept unsaved compose texts.
    void TellKeptComposeTexts();
    // The exit runs on after the first close, which it refuses, and closes the
    // window once it has ended.
    void StartExit();
    bool ExitRunning() const;
    void FormDestroy();
    void Closed();
    void DeleteTempFiles();
    void SetUpMailCheck();
    void CreateRASSetupForm();
    void FreeRASSetupForm();
    void ShowMailBoxManager(TManagerCommand command);
    // Brings sub to the front and activates it at its own size; a maximised window stays so.
    void ActivateAtOwnSize(QMdiSubWindow* sub);
    // Mailbox n left the list: its windows close, the later ones are renumbered.
    void MailboxRemoved(int n);
    // Puts a new window of kind into the MDI area; null when the kind has none.
    QMdiSubWindow* AddNewChild(TChildKind kind, int number);
    ClientContext context_;
    std::unique_ptr<TMimeManager> mimeTable_;
    std::unique_ptr<DialUpService> dialUp_;
    // The runs' windows while they run; each keeps itself until its run has ended.
    std::weak_ptr<MailCheckWindow> mailCheck_;
    std::weak_ptr<SendQueueWindow> sendQueue_;
    std::weak_ptr<FilterRunWindow> filterRun_;
    std::weak_ptr<ExitWindow> exit_;
    bool runMenusOff_ = false;
    bool checkPending_ = false;
    bool startedUp_ = false;
    // DoStartup is on the stack; it ran to its end.
    bool startupRunning_ = false;
    bool startupDone_ = false;
    bool closing_ = false;
    // A signalled end waiting for the closed dialogs to return.
    QTimer* endTimer_ = nullptr;
    QElapsedTimer endStarted_;

    QMdiArea* mdi_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QLabel* panel2_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    std::map<std::string, QToolButton*> buttons_;
    std::map<std::string, QAction*> items_;
    struct MainMenu {
        int GroupIndex;
        QMenu* Menu;
        bool Placeholder; // holds a child's menus of its group; never shown itself
    };
    std::vector<MainMenu> menus_;
    std::map<std::string, QMenu*> menusByName_;
};
