#pragma once
// The window in which one outgoing message is written: an MDI child with the
// recipient, subject and From fields over the editor. Typed names become
// recipient entries through the address book when a field is left.

#include "client/TChildForm.h"
#include "client/core/OutgoingLayout.h"
#include "store/records/TSendAttachment.h"

#include <string>
#include <vector>

struct ClientContext;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class LiveSpellHighlighter;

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

    // The main window's "Load from file...": a chosen file's lines appended to the text.
    void MergeFromFileCommand() override;
    // Leaving a recipient field: its list follows what the field shows.
    void ResolveField(QLineEdit* field);

    // Sends the message at once and stores its copy in the sent mailbox.
    void MailNowBtnClick();
    // Stores the message in the pending mailbox, the send queue.
    void MailLaterBtnClick();
    // Appends the stored layout of the message (its header block, the empty line, the text) to lines.
    void BuildMessageText(std::vector<std::string>& lines) const;
    // What the window holds, as sending takes it.
    ComposedMessage Content() const;
    // Closes the window with its frame in the MDI area, when it has one.
    void CloseWindow();

    QPushButton *AddBookBtn, *AttachBtn, *RecordBtn, *SpellBtn, *MailNowBtn, *MailLaterBtn, *CloseBtn;
    QLineEdit *ToEdt, *ccEdt, *BccEdt, *SubjectEdt;
    QComboBox *AttachmentsLB, *FromList;
    QCheckBox* AddSig;
    QPlainTextEdit* Memo1;
    QMenu* Edit1;
    // The "Spelling" drop-down.
    QMenu* PopupMenu2;
    LiveSpellHighlighter* LiveSpell1 = nullptr;

    std::vector<std::string> ToRecipients, CcRecipients, BccRecipients;
    std::vector<TSendAttachment> Attachments;
    // The sender of a message this window redirects (its editor is read-only then).
    std::string RedirectSenderName, RedirectSenderAddress;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::vector<std::string>& ListOf(QLineEdit* field);
    // The field the Edit commands act on: the focused recipient field, else the editor.
    QLineEdit* FocusedField() const;
    void AddBookBtnClick();
    void AttachBtnClick();
    void RecordBtnClick();
    // Takes the recipient lists back after sending filled them from the fields.
    void SetRecipientLists(const ComposedMessage& m);
    // Refuses a send while a filter run holds the store; true when refused.
    bool RefusedWhileBusy() const;

    ClientContext& context_;
    bool shown_ = false;
    bool positionSaved_ = false;
};
