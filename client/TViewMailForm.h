#pragma once
// The MDI child that shows one stored message: a header panel, the text as
// plain text with its links, the list of its attachments, and the commands on
// the message. The message list of a mailbox window makes and steers it.

#include "client/TChildForm.h"
#include "client/core/ReplyTexts.h"
#include "store/records/TSendAttachment.h"
#include "store/views/TMessageWindow.h"

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

struct ClientContext;
class MessageTextView;
class NMailboxViewer;
class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class TNMailBox;
class TqelSmoothBlotter;

class TViewMailForm : public TChildForm, public TMessageWindow {
    Q_OBJECT
public:
    explicit TViewMailForm(ClientContext& context, QWidget* parent = nullptr);

    // A new view window inside the main window's MDI area, at the stored "MessageViewer" place.
    static TViewMailForm* Open(ClientContext& context);

    TChildKind Kind() const override { return TChildKind::ViewWindow; }
    void DeleteCommand() override { DeleteMessage(); }
    void MoveCommand() override { FileMessage(); }
    std::vector<std::string> SaveLines() const override;
    void PrintCommand() override { PrintBtnClick(); }
    void PreviousCommand() override { ShowPreviousMessage(); }
    void NextCommand() override { ShowNextMessage(); }
    void ReplyCommand() override { ReplyToMessage(); }
    void ForwardCommand() override { ForwardMessage(); }
    void RedirectCommand() override { RedirectMessage(); }
    std::vector<MergedMenu> MergedMenus() const override;
    bool MailboxRemoved(int n) override;
    void ApplyAppearance(const TAppearance& appearance) override;

    // The list's calls.
    QWidget* MessageWidget() override { return this; }
    void WMSetViewer(NMailboxViewer* Viewer) override;
    void WMShowMessage(std::int32_t MailboxNumber, std::int32_t MessageNumber) override;
    void WMCloseViewer() override;
    void WMSetMessageNumber(std::int32_t MailboxNumber, std::int32_t MessageNumber) override;

    // Each opens a compose window from the message as shown and flags it 'R'.
    void ReplyToMessage();
    void ForwardMessage();
    void RedirectMessage();
    // A queued message back into a compose window; the queued copy goes to the trash.
    void EditMessageClick();

    void ShowNextMessage();
    void ShowPreviousMessage();
    // To the trash; in the trash, offers to empty it.
    void DeleteMessage();
    // To the mailbox chosen in the "File Message(s)" dialog.
    void FileMessage();
    // The text as shown, as plain text, to a chosen file: the routed Save command.
    void SaveBtn2Click() { SaveCommand(); }
    void PrintBtnClick();
    void UUDecodemessage1Click();
    void ViewBtnClick();
    void SaveBtnClick();
    // Adds the sender to the address book unless it is there.
    void FromClick();
    void WebLinkClick(const std::string& url);

    std::int32_t ShownMailboxNumber = 0;
    std::int32_t MessageNumber = 0;
    QPointer<NMailboxViewer> MailboxViewer;

    QFrame* Panel2 = nullptr;
    QPushButton* From = nullptr;
    QLabel *ToLabel = nullptr, *Date = nullptr, *Subject = nullptr;
    QWidget* AttachmentPanel = nullptr;
    QLabel* Panel1 = nullptr;
    QListWidget* AttachList = nullptr;
    QPushButton *ViewBtn = nullptr, *SaveBtn = nullptr;
    TqelSmoothBlotter* Blotter1 = nullptr;
    MessageTextView* Memo = nullptr;
    QMenu *ViewEdit1 = nullptr, *Message1 = nullptr, *ViewerMenu = nullptr;
    QAction* EditMessage = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildHeaderPanel();
    void BuildAttachmentPanel();
    void BuildMenus();
    TNMailBox& Store() const;
    void FillAttachments(std::int32_t start, std::int32_t end);
    // The selected entry's attachment number, 0 for none.
    std::int32_t SelectedAttachment() const;
    // The shown message selected in the store and flagged as answered.
    void FlagReplied();
    // The message as the reply family takes it: the shown text, the full subject and sender.
    ReplyTexts::Source ShownMessage() const;
    // The listed attachments as the compose window holds them; raises when one is missing.
    std::vector<TSendAttachment> PendingAttachments() const;

    ClientContext& context_;
    int dragStartY_ = 0;
    bool dragging_ = false;
    bool positionSaved_ = false;
    // The sender as stored, for the sender button.
    std::string shownFrom_;
    // The shown text has its header and a body converted from another charset.
    bool saveLabelledUtf8_ = false;
    // Subject, sender and date of the shown message, from its stored lines where the index cut them.
    ReplyTexts::Source shown_;
    // The pending message that went into a compose window: once, not on every repaint.
    std::int32_t editStartedFor_ = 0;
};
