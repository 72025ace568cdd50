#pragma once
// The window in which one outgoing message is written: an MDI child with the
// recipient, subject and From fields over the editor. Typed names become
// recipient entries through the address book when a field is left.

#include "client/TChildForm.h"
#include "store/records/TSendAttachment.h"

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
    // Caption, fields, lists and text as reply, forward, redirect or edit pending made them.
    void Apply(const ComposeFill& fill);
    // A new compose window owned by the main window (on its own without one), filled.
    static TNewMessageForm* OpenFilled(ClientContext& context, const ComposeFill& fill);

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
    // The sender a redirect passes on: each window keeps its own.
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

    ClientContext& context_;
    bool shown_ = false;
    bool positionSaved_ = false;
};
