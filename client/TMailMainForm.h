#pragma once
// The client's frame window: menus, tool bar, status bar, the MDI area with
// the child windows, and the start-up and shutdown of the whole program.

#include "client/TChildForm.h"

#include <QMainWindow>
#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolButton;
class TPanelClock;
class TTrayIcon;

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
    void PrintBtnClick();
    void PreviousBtnClick();
    void NextBtnClick();
    void Reply1Click();
    void ForwardBtnClick();
    void RedirectBtnClick();
    void CloseAll1Click();
    void Close1Click();
    void Zelvikwebsite1Click();
    void FrequentlyAskeQuestionsFAQ1Click();
    void Setup1Click();
    void Options1Click();
    void AdvancedOptions1Click();
    void Signature1Click();
    void MultiPOP3setup1Click();
    void Fonts1Click();

    // Tool-bar buttons and menu items by their names.
    QToolButton* Button(const std::string& name) const;
    QAction* MenuItem(const std::string& name) const;
    QMenu* Menu(const std::string& name) const;

    TTrayIcon* TrayIcon1 = nullptr;
    TPanelClock* PanelClock1 = nullptr;

    int MinutesLeft = 0;
    bool MainWindowVisible = true;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildTrayIcon();
    void CurrentChildChanged(QMdiSubWindow* sub);
    void MergeMenus(TChildForm* child);
    bool RoutedAllowed() const;
    void ShowHint(const QString& hint);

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

// The one main window; every other window reaches the shared components through it.
extern TMailMainForm* MailMainForm;

// True while a filter run works; commands return at once meanwhile.
extern bool ProgramBusy;
