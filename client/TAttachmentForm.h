#pragma once
// "Message Attachments": the files attached to the message being written,
// with the name, MIME type and description of each. The opener hands in its
// records and takes them back only when the dialog closes with OK.

#include "client/core/SendAttachmentList.h"
#include "client/TSettingsDialog.h"

#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMimeData;
class QListWidget;
class QPushButton;
struct ClientContext;

class TAttachmentForm : public TSettingsDialog {
    Q_OBJECT
public:
    TAttachmentForm(QWidget* owner, ClientContext& context);

    QListWidget* AttList;
    QPushButton* AddAttachmentBtn;
    QPushButton* RemoveAttachmentBtn;
    QGroupBox* GroupBox1;
    QLineEdit* LocationEdt;
    QLineEdit* NameEdt;
    QComboBox* MimeTypeLB;
    QLineEdit* DescriptionEdt;
    QPushButton* NewTypeBtn;
    QPushButton* ViewAttachmentBtn;

    // The opener's records, shown in their order.
    void SetAttachments(const std::vector<TSendAttachment>& records);
    const std::vector<TSendAttachment>& Attachments() const { return list_.Records; }

    // Fills the type list from the MIME table.
    void FormShow();
    // Picks files with the file dialog and adds each.
    void AddAttachmentBtnClick();
    // Adds path unless it is attached already; a refusal is told.
    SendAttachmentList::AddResult AddAttachmentFile(const std::string& path);
    void AttListClick();
    // Files dropped on the list are added as the Add button adds them.
    void AttListDragDrop(const QMimeData* data);
    // The edited fields go to the selected record.
    void MimeTypeLBChange();
    void RemoveAttachmentBtnClick();
    void ViewAttachmentBtnClick();
    void NewTypeBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Fields still being edited reach their record before the dialog closes.
    bool CheckAll() override;

private:
    int SelectedRow() const;
    void AddRow(const TSendAttachment& record);

    ClientContext& context_;
    SendAttachmentList list_;
    // The record whose fields the edits show; -1 for none.
    int shownRow_ = -1;
};
