#pragma once
// The MDI child that lists every mailbox with an icon for its state: it opens
// mailbox windows, adds, retitles and deletes mailboxes, and takes message
// rows dragged onto it from mailbox windows.

#include "client/TChildForm.h"
#include "client/core/MailboxListEditor.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QFrame;
struct ClientContext;
class TNMailBox;

// The editor of the program's list of mailboxes: MailboxList and the
// settings' Mailbox\LastMailbox, saved with the settings.
MailboxListEditor ProgramMailboxListEditor(TNMailBox& box);

// The main-window command that shows the manager.
enum class TManagerCommand { Manager, ToolButton, Select };

class TMailBoxManager : public TChildForm {
    Q_OBJECT
public:
    explicit TMailBoxManager(ClientContext& context, QWidget* parent = nullptr);

    TChildKind Kind() const override { return TChildKind::MailboxManager; }

    // The edit panel and size a command gives; created: the command made it just now.
    void ShowBy(TManagerCommand command, bool created);

    void AddMailBoxClick();
    void ChangeMailBoxClick();
    void DeleteMailBoxClick();
    void OpenBtnClick();
    void MbxListClick();
    void MbxListDblClick();
    // Draws the rows again, so the icons follow the message counts.
    void RepaintList();
    // The row under position (in the list's viewport) becomes the selected one.
    void MbxListDragOver(QPoint position);

    // The size of the design, which "Manager..." gives back.
    static constexpr int kWidth = 540, kHeight = 294;

    QFrame* Panel1 = nullptr;
    QListWidget* MbxList = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton *AddMailBox = nullptr, *DeleteMailBox = nullptr, *ChangeMailBox = nullptr, *OpenBtn = nullptr;
    QPushButton *HelpBtn = nullptr, *BitBtn1 = nullptr, *Cancel = nullptr;
    QLineEdit *EditFilename = nullptr, *EditDescription = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildEditPanel();
    void FillRows();
    void OpenMailbox(int row);
    // The selected row, -1 for none (a focused row need not be selected).
    int SelectedRow() const;
    // The edit's text with what a stem cannot hold left out.
    void EditFilenameEdited();
    ClientContext& context_;
    bool shown_ = false;
    bool closed_ = false;
};
