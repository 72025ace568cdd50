#pragma once
// The window in which one outgoing message is written: an MDI child with the
// recipient, subject and From fields over the editor. Typed names become
// recipient entries through the address book when a field is left.

#include "client/MessageTextView.h"
#include "client/TChildForm.h"
#include "client/core/OutgoingLayout.h"
#include "client/core/StoredMessageIdentity.h"
#include "store/records/TSendAttachment.h"

#include <optional>
#include <string>
#include <vector>

struct ClientContext;
struct ComposeFill;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class LiveSpellHighlighter;
class TGrabBar;
class TqelSmoothBlotter;

class TNewMessageForm : public TChildForm {
    Q_OBJECT
public:
    explicit TNewMessageForm(ClientContext& context, QWidget* parent = nullptr);
    ~TNewMessageForm() override;

    TChildKind Kind() const override { return TChildKind::ComposeWindow; }
    std::vector<std::string> SaveLines() const override;
    std::vector<MergedMenu> MergedMenus() const override;
    bool CanClose() override;
    QSize minimumSizeHint() const override;
    void ApplyAppearance(const TAppearance& appearance) override;

    // The main window's "Load from file...": a chosen file's lines appended to the text.
    void MergeFromFileCommand() override;
    // Leaving a recipient field: its list follows what the field shows.
    void ResolveField(QLineEdit* field);
    // The three fields resolved as leaving them does; the parts naming nobody.
    std::vector<std::string> ResolveFields();
    // Caption, fields, lists and text as reply, forward, redirect or edit pending made them.
    void Apply(const ComposeFill& fill);
    // A new compose window owned by the main window (on its own without one), filled.
    static TNewMessageForm* OpenFilled(ClientContext& context, const ComposeFill& fill);
    // Edit pending left the queued copy in the pending mailbox: sending or
    // queueing this window takes it out, so the message is queued once.
    void KeepQueuedCopy(const StoredMessageIdentity& copy);

    // The interactive spelling check of the whole text, from the caret or of the selection.
    enum class SpellScope { Document, FromCursor, Selection };
    void CheckSpelling(SpellScope scope);
    // The thesaurus for the selected word, or the word at the caret.
    void ThesaurusLookup();
    // The spell checker's configuration dialog.
    void SpellSetup();
    // Live checking on or off, both "Live Spell" items ticked to match.
    void SetLiveSpell(bool on);
    // The Edit menu or the pop-up menu opens: its items follow the selections and the clipboard.
    void UpdateEditMenu();
    // A marked address clicked in the editor.
    void EditorLinkClick(const MessageTextView::Link& link);
    // The link under a point of the editor's viewport, if any.
    std::optional<MessageTextView::Link> EditorLinkAt(const QPoint& viewportPoint) const;

    // Sends the message at once and stores its copy in the sent mailbox.
    void MailNowBtnClick();
    // Stores the message in the pending mailbox, the send queue.
    void MailLaterBtnClick();
    // Appends the stored layout of the message (its header block, the empty line, the text) to lines.
    void BuildMessageText(std::vector<std::string>& lines) const;
    // What the window holds, as sending takes it.
    ComposedMessage Content() const;

    QWidget *Panel2, *Panel1;
    QScrollArea* ScrollBox1;
    TGrabBar* GrabBar1;
    TqelSmoothBlotter* Blotter1;
    QPushButton *AddBookBtn, *AttachBtn, *RecordBtn, *SpellBtn, *MailNowBtn, *MailLaterBtn, *CloseBtn, *HelpBtn;
    QLineEdit *ToEdt, *ccEdt, *BccEdt, *SubjectEdt;
    QComboBox *AttachmentsLB, *FromList;
    QCheckBox* AddSig;
    QPlainTextEdit* Memo1;
    QMenu* Edit1;
    // The editor's context menu.
    QMenu* PopupMenu1;
    // The "Spelling" drop-down.
    QMenu* PopupMenu2;
    LiveSpellHighlighter* LiveSpell1 = nullptr;

    std::vector<std::string> ToRecipients, CcRecipients, BccRecipients;
    std::vector<TSendAttachment> Attachments;
    // The sender of a message this window redirects (its editor is read-only then): each window keeps its own.
    std::string RedirectSenderName, RedirectSenderAddress;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class SendNowWindow;
    void BuildToolBar();
    void BuildHeaderPanel(QWidget* area);
    void BuildEditor(QWidget* area);
    void BuildTabOrder();
    void BuildMenus();
    void FitArea();
    void SetCaptionColour(bool active);
    bool EditorEvent(QEvent* e);
    std::vector<std::string>& ListOf(QLineEdit* field);
    // The field the Edit commands act on: the focused recipient field, else the editor.
    QLineEdit* FocusedField() const;
    void AddBookBtnClick();
    void AttachBtnClick();
    void RecordBtnClick();
    // Takes the recipient lists back after sending filled them from the fields.
    void SetRecipientLists(const ComposedMessage& m);
    // Refuses a send while a field holds a part naming nobody (said); true when refused.
    bool RefusedUnknownRecipients();
    // Stores the message in the pending mailbox as Send later does; false when
    // recipients are needed and there are none (said).
    bool StoreInQueue(bool needRecipients);
    // The queued copy edit pending left, to the trash.
    void DropQueuedCopy();

    ClientContext& context_;
    QWidget* area_ = nullptr;
    bool shown_ = false;
    bool positionSaved_ = false;
    // The message was taken out of the queue and lives only here.
    bool fromQueue_ = false;
    std::optional<StoredMessageIdentity> queuedCopy_;
    std::optional<MessageTextView::Link> pressedLink_;
};
