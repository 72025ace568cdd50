/*
 * Edits the list of files attached to an outgoing message. A SendAttachmentList holds the records,
 * and AttList shows one row per record in the same order, so a row index is also a record index.
 * Selecting a row fills the name, type and description fields from its record and remembers that
 * row in shownRow_. MimeTypeLBChange writes the fields back to that record; it runs before the
 * selection moves, before adding, viewing or closing, and when a field loses focus, so edits land
 * on the record they were filled from. Files come from the file dialog or from a drop on the list,
 * and both paths end in AddAttachmentFile. The type box is filled from the context's MIME table,
 * and without a table the add, view and new-type actions do nothing.
 */
#include "client/TAttachmentForm.h"

#include "client/ClientContext.h"
#include "client/core/MimeTypeTexts.h"
#include "client/TMimeLaunchForm.h"
#include "client/TNewMimeTypeForm.h"
#include "platform/AsciiCase.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/TMimeManager.h"
#include "store/views/StatusBitmaps.h"

#include <QComboBox>
#include <QDropEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Pixel size of the icons in the list and the type box, and the height of each list row.
constexpr int kRowHeight = 16;

QIcon IconOf(const std::string& type) { return QIcon(StatusBitmap(MimeTypeTexts::AttachmentIcon(type))); }

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = NamedWidget<QPushButton>(name, caption, parent);
    // Not auto-default, so pressing Enter in one of the dialog's fields does not press this
    // button.
    b->setAutoDefault(false);
    return b;
}

// The fields that describe the selected record.
std::vector<QWidget*> FieldsOf(const TAttachmentForm* f) { return {f->NameEdt, f->MimeTypeLB, f->DescriptionEdt}; }

} // namespace

TAttachmentForm::TAttachmentForm(QWidget* owner, ClientContext& context)
    : TSettingsDialog(owner, "AttachmentForm", tr("Message Attachments"), 28), context_(context)
{
    auto* column = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    AddAttachmentBtn = Button(this, "AddAttachmentBtn", tr("Add Attachment >>"));
    RemoveAttachmentBtn = Button(this, "RemoveAttachmentBtn", tr("Remove Attachment <<"));
    buttons->addWidget(AddAttachmentBtn);
    buttons->addWidget(RemoveAttachmentBtn);
    buttons->addStretch(1);
    AttList = new QListWidget(this);
    AttList->setObjectName("AttList");
    AttList->setUniformItemSizes(true);
    AttList->setIconSize(QSize(kRowHeight, kRowHeight));
    AttList->setMinimumSize(300, 160);
    // Drag and drop events reach the list's viewport, not the list itself, so drops are enabled
    // and filtered there.
    AttList->viewport()->setAcceptDrops(true);
    AttList->viewport()->installEventFilter(this);
    top->addLayout(buttons);
    top->addWidget(AttList, 1);

    GroupBox1 = new QGroupBox(tr("Attachment Description"), this);
    GroupBox1->setObjectName("GroupBox1");
    auto* form = new QFormLayout(GroupBox1);
    LocationEdt = NamedWidget<QLineEdit>("LocationEdt", GroupBox1);
    LocationEdt->setReadOnly(true);
    NameEdt = NamedWidget<QLineEdit>("NameEdt", GroupBox1);
    MimeTypeLB = new QComboBox(GroupBox1);
    MimeTypeLB->setObjectName("MimeTypeLB");
    MimeTypeLB->setIconSize(QSize(kRowHeight, kRowHeight));
    DescriptionEdt = NamedWidget<QLineEdit>("DescriptionEdt", GroupBox1);
    NewTypeBtn = Button(GroupBox1, "NewTypeBtn", tr("New type"));
    ViewAttachmentBtn = Button(GroupBox1, "ViewAttachmentBtn", tr("View Attachment"));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(MimeTypeLB, 1);
    typeRow->addWidget(NewTypeBtn);
    form->addRow(tr("Location:"), LocationEdt);
    form->addRow(tr("Name:"), NameEdt);
    form->addRow(tr("MIME Type:"), typeRow);
    form->addRow(tr("Description:"), DescriptionEdt);
    form->addRow(QString(), ViewAttachmentBtn);
    // The record fields stay disabled until a row is selected, and the dialog filters their events
    // so that leaving one writes the fields back.
    for (QWidget* w : FieldsOf(this)) {
        w->setEnabled(false);
        w->installEventFilter(this);
    }
    column->addLayout(top);
    column->addWidget(GroupBox1);

    // Each button's click runs its handler wrapped in Guarded.
    const auto bind = [this](QPushButton* b, void (TAttachmentForm::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(AddAttachmentBtn, &TAttachmentForm::AddAttachmentBtnClick);
    bind(RemoveAttachmentBtn, &TAttachmentForm::RemoveAttachmentBtnClick);
    bind(NewTypeBtn, &TAttachmentForm::NewTypeBtnClick);
    bind(ViewAttachmentBtn, &TAttachmentForm::ViewAttachmentBtnClick);
    connect(AttList, &QListWidget::itemClicked, this, [this] { Guarded([this] { AttListClick(); }); });
    // A click on another row first hands the edited fields to their record.
    connect(AttList, &QListWidget::currentRowChanged, this, [this] {
        Guarded([this] {
            MimeTypeLBChange();
            AttListClick();
        });
    });

    // Gives the dialog's buttons these object names; Help is renamed only when AddButtons created
    // one.
    AddButtons(column, "BitBtn1");
    CancelButton()->setObjectName("BitBtn2");
    if (auto* help = findChild<QPushButton*>("HelpBtn"))
        help->setObjectName("BitBtn3");
    FormShow();
    RestorePosition();
}

void TAttachmentForm::SetAttachments(const std::vector<TSendAttachment>& records)
{
    // Signals are blocked while the list is rebuilt, so currentRowChanged cannot write the old
    // fields into records that are being replaced.
    const QSignalBlocker quiet(AttList);
    list_.Records.clear();
    AttList->clear();
    for (const auto& r : records) {
        // Records past kMaxAttachments are dropped without a message.
        if (int(list_.Records.size()) >= SendAttachmentList::kMaxAttachments)
            break;
        list_.Records.push_back(r);
        AddRow(r);
    }
    // No row is selected after the rebuild, so this clears and disables the fields and sets
    // shownRow_ to -1.
    AttListClick();
    // Only a click on no row takes New type away; the dialog opens with it.
    NewTypeBtn->setEnabled(true);
}

void TAttachmentForm::AddRow(const TSendAttachment& record)
{
    auto* item = new QListWidgetItem(IconOf(record.ContentType), BytesToScreen(record.Name), AttList);
    // The row carries the full path as its UserRole data, next to the shown name.
    item->setData(Qt::UserRole, BytesToScreen(record.FilePath));
    item->setSizeHint(QSize(0, kRowHeight));
}

void TAttachmentForm::FormShow()
{
    if (!context_.MimeTable)
        return;
    std::vector<std::string> types;
    // The MIME table numbers its rows from 1 to Count.
    for (std::int32_t n = 1; n <= context_.MimeTable->Count(); ++n) {
        TMimeTypeEntry row;
        context_.MimeTable->GetItem(n, row);
        types.push_back(row.MimeType);
    }
    // Ordered as a sorted list box orders them: without regard to case.
    std::stable_sort(types.begin(), types.end(),
                     [](const std::string& a, const std::string& b) { return AsciiLowerCase(a) < AsciiLowerCase(b); });
    const QSignalBlocker quiet(MimeTypeLB);
    MimeTypeLB->clear();
    for (const auto& t : types)
        MimeTypeLB->addItem(IconOf(t), BytesToScreen(t));
    // No type is preselected; AttListClick picks the selected record's type.
    MimeTypeLB->setCurrentIndex(-1);
}

int TAttachmentForm::SelectedRow() const
{
    const int row = AttList->currentRow();
    // A current row counts only while it is also selected and has a record, so after
    // clearSelection this returns -1 even if a current row remains.
    if (row < 0 || row >= int(list_.Records.size()) || !AttList->item(row)->isSelected())
        return -1;
    return row;
}

void TAttachmentForm::AddAttachmentBtnClick()
{
    FileRequest r;
    r.Type = FileRequest::OpenMany;
    r.Caption = "Add Attachment";
    // Stops at the first file refused because the list is full, so the full message shows once;
    // other refusals move on to the next file.
    for (const auto& path : MessageService::FileDialog(r))
        if (AddAttachmentFile(path) == SendAttachmentList::AddResult::Full)
            break;
}

SendAttachmentList::AddResult TAttachmentForm::AddAttachmentFile(const std::string& path)
{
    // Without a MIME table nothing is added, and the result is not Full, so the callers' loops go
    // on to the next file.
    if (!context_.MimeTable)
        return SendAttachmentList::AddResult::AlreadyAttached;
    // Pending edits reach the shown record before the new row is selected and replaces the fields.
    MimeTypeLBChange();
    const auto result = list_.Add(path, *context_.MimeTable);
    switch (result) {
    case SendAttachmentList::AddResult::Added:
        AddRow(list_.Records.back());
        AttList->setCurrentRow(AttList->count() - 1);
        // Selecting the row explicitly and calling AttListClick makes the fields show the new
        // record, whatever setCurrentRow did to the selection.
        AttList->currentItem()->setSelected(true);
        AttListClick();
        break;
    case SendAttachmentList::AddResult::Full:
        MessageService::ShowMessage(SendAttachmentList::FullText());
        break;
    case SendAttachmentList::AddResult::PathTooLong:
        MessageService::ShowMessage("The path of " + path + " is too long to attach: it may have at most 255 bytes.");
        break;
    case SendAttachmentList::AddResult::AlreadyAttached:
        break;
    }
    return result;
}

void TAttachmentForm::AttListClick()
{
    const int row = SelectedRow();
    const bool on = row >= 0;
    // The type box is set silently; findText ignores case, so a stored type that differs only in
    // case still finds its entry, and a type not in the box gives index -1, which shows none.
    const QSignalBlocker quiet(MimeTypeLB);
    if (!on) {
        LocationEdt->clear();
        NameEdt->clear();
        DescriptionEdt->clear();
        MimeTypeLB->setCurrentIndex(-1);
    } else {
        const TSendAttachment& r = list_.Records[std::size_t(row)];
        LocationEdt->setText(BytesToScreen(r.FilePath));
        NameEdt->setText(BytesToScreen(r.Name));
        DescriptionEdt->setText(BytesToScreen(r.Description));
        MimeTypeLB->setCurrentIndex(MimeTypeLB->findText(BytesToScreen(r.ContentType), Qt::MatchFixedString));
    }
    for (QWidget* w : FieldsOf(this))
        w->setEnabled(on);
    // New type is enabled together with the fields, because its suggestion comes from the shown
    // location.
    NewTypeBtn->setEnabled(on);
    // From here on, MimeTypeLBChange writes the fields to this row.
    shownRow_ = row;
}

void TAttachmentForm::MimeTypeLBChange()
{
    // The fields belong to the record they were filled from.
    const int row = shownRow_;
    if (row < 0 || row >= int(list_.Records.size()))
        return;
    std::optional<std::string> type;
    // When no type is picked, Update gets no value instead of empty text.
    if (MimeTypeLB->currentIndex() >= 0)
        type = ScreenToBytes(MimeTypeLB->currentText());
    list_.Update(row, ScreenToBytes(NameEdt->text()), type, ScreenToBytes(DescriptionEdt->text()));
    const TSendAttachment& r = list_.Records[std::size_t(row)];
    // The row's caption and icon are refreshed from the record as stored after Update.
    if (QListWidgetItem* item = AttList->item(row)) {
        item->setText(BytesToScreen(r.Name));
        item->setIcon(IconOf(r.ContentType));
    }
}

void TAttachmentForm::RemoveAttachmentBtnClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Cleared first, so that nothing writes the edited fields into the record that moves up into
    // this index.
    shownRow_ = -1;
    list_.Remove(row);
    {
        // Signals stay blocked while the item is removed and the current row is cleared, so the
        // change handlers do not run midway; AttListClick runs once afterwards.
        const QSignalBlocker quiet(AttList);
        delete AttList->takeItem(row);
        AttList->setCurrentRow(-1);
        AttList->clearSelection();
    }
    AttListClick();
}

void TAttachmentForm::ViewAttachmentBtnClick()
{
    const int row = SelectedRow();
    if (row < 0 || !context_.MimeTable)
        return;
    // Pending edits, such as a type that was just picked, are stored first, so the viewer gets the
    // record's current type.
    MimeTypeLBChange();
    const TSendAttachment& r = list_.Records[std::size_t(row)];
    TMimeLaunchForm::ViewFile(this, *context_.MimeTable, r.FilePath, r.ContentType);
}

void TAttachmentForm::NewTypeBtnClick()
{
    if (!context_.MimeTable)
        return;
    // The suggested type is "x-" followed by the shown location's extension; with no extension,
    // both the type and the extension are left blank.
    const std::string ext = SendAttachmentList::ExtensionOfPath(ScreenToBytes(LocationEdt->text()));
    TNewMimeTypeForm dlg(this);
    dlg.Preset(0, ext.empty() ? std::string() : "x-" + ext, ext, {});
    if (ModalRunner::ShowModal(&dlg) != QDialog::Accepted)
        return;
    const TMimeTypeEntry row = dlg.Row(0, {});
    context_.MimeTable->AddOrReplace(row);
    // Refills the box so that it lists the new type, then picks it; the record takes this type
    // only when MimeTypeLBChange next runs.
    FormShow();
    const QSignalBlocker quiet(MimeTypeLB);
    MimeTypeLB->setCurrentIndex(MimeTypeLB->findText(BytesToScreen(row.MimeType), Qt::MatchFixedString));
}

void TAttachmentForm::AttListDragDrop(const QMimeData* data)
{
    // Only local files are taken, and as with the Add button, the first Full result stops the
    // rest.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() &&
            AddAttachmentFile(ScreenToBytes(url.toLocalFile())) == SendAttachmentList::AddResult::Full)
            break;
}

bool TAttachmentForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == AttList->viewport()) {
        // Drag enter and drag move are consumed in every case, but the proposed action is accepted
        // only for drags that carry URLs.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(e);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            return true;
        }
        if (e->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(e);
            Guarded([this, drop] { AttListDragDrop(drop->mimeData()); });
            drop->acceptProposedAction();
            return true;
        }
    }
    const auto fields = FieldsOf(this);
    // Losing focus in any record field stores the fields, and the event still goes on to the base
    // filter.
    if (e->type() == QEvent::FocusOut && std::find(fields.begin(), fields.end(), watched) != fields.end())
        Guarded([this] { MimeTypeLBChange(); });
    return TSettingsDialog::eventFilter(watched, e);
}

bool TAttachmentForm::CheckAll()
{
    // Always returns true: the only work is storing pending edits, and nothing here blocks
    // closing.
    MimeTypeLBChange();
    return true;
}
