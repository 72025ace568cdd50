/*
 * A dialog that lists the MIME type table as sortable rows, drawn by MimeRowDelegate in three
 * columns under a fixed header, with detail labels for the selected entry and buttons to add,
 * edit, delete or set a viewer. Each row's text comes from MimeTypeTexts::EditorRowText and
 * carries the entry's 1-based table number, which SelectedMimeNumber reads back, because sorting
 * makes list order differ from table order. Each change goes to table_ through AddOrReplace or
 * Delete and is followed by FormShow, which rebuilds all rows from the table and selects a kept
 * entry or the first row. ListBoxClick copies the selected entry into the detail labels.
 */
#include "client/TMimeEditor.h"

#include "client/core/MimeTypeTexts.h"
#include "client/TMimeLaunchForm.h"
#include "client/TNewMimeTypeForm.h"
#include "platform/AsciiCase.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/TMimeManager.h"
#include "store/views/StatusBitmaps.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// The fixed row height sizeHint reports.
constexpr int kRowHeight = 16;
// Column bounds shared by header and rows: type 0..200 px, extension 200..270 px, viewer the rest.
constexpr int kTypeWidth = 200, kExtensionWidth = 70;

// ListBoxDrawItem: the icon, then type, extension and viewer in their columns.
class MimeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Icon and fields are all derived from the item's row text.
        const std::string text = ScreenToBytes(index.data().toString());
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawPixmap(option.rect.left() + 2, option.rect.top(), StatusBitmap(MimeTypeTexts::EditorIcon(text)));
        const auto fields = MimeTypeTexts::EditorRowFields(text);
        // Text offsets: the type at 21 px, after the icon; the extension at 200+5 = 205 px; the
        // viewer at 200+70+5 = 275 px.
        const int at[] = {21, kTypeWidth + 5, kTypeWidth + kExtensionWidth + 5};
        for (int i = 0; i < 3; ++i)
            p->drawText(
                QRect(option.rect.left() + at[i], option.rect.top(), option.rect.width() - at[i], option.rect.height()),
                Qt::AlignVCenter | Qt::AlignLeft, BytesToScreen(fields[std::size_t(i)]));
        // Dividers at 200 and 270 px line up with the header's fixed sections.
        p->setPen(option.palette.color(QPalette::Mid));
        for (const int x : {kTypeWidth, kTypeWidth + kExtensionWidth})
            p->drawLine(option.rect.left() + x, option.rect.top(), option.rect.left() + x, option.rect.bottom());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width comes from the base delegate; the height is always kRowHeight.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }
};
} // namespace

TMimeEditor::TMimeEditor(QWidget* owner, TMimeManager& table)
    : TSettingsDialog(owner, "MimeEditor", tr("Mime Types"), 14), table_(table)
{
    auto* column = new QVBoxLayout(this);
    Header = new QHeaderView(Qt::Horizontal, this);
    Header->setObjectName("Header");
    auto* sections = new QStandardItemModel(0, 3, Header);
    sections->setHorizontalHeaderLabels({tr("MIME Type"), tr("Extension"), tr("Application")});
    Header->setModel(sections);
    // Fixed sections keep the header on the delegate's column bounds; only the last one stretches.
    Header->setSectionResizeMode(QHeaderView::Fixed);
    Header->setStretchLastSection(true);
    Header->setSectionsClickable(false);
    // A header standing alone would take any height the layout offers.
    Header->setFixedHeight(Header->sizeHint().height());
    ListBox = new QListWidget(this);
    ListBox->setObjectName("ListBox");
    ListBox->setItemDelegate(new MimeRowDelegate(ListBox));
    ListBox->setUniformItemSizes(true);
    // With sorting on, a row's list index is not its table number.
    ListBox->setSortingEnabled(true);
    ListBox->setToolTip(tr("Click on an entry to highlight it"));
    ListBox->setMinimumSize(520, 200);
    // After the selection has moved: a mouse click makes a row current before it selects it.
    connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { Guarded([this] { ListBoxClick(); }); });
    column->addWidget(Header);
    column->addWidget(ListBox, 1);

    auto* details = new QGridLayout;
    Label2 = NamedWidget<QLabel>("Label2", tr("MIME Type:"), this);
    MIMEType = NamedWidget<QLabel>("MIMEType", QString(), this);
    Label1 = NamedWidget<QLabel>("Label1", tr("Description:"), this);
    Description = NamedWidget<QLabel>("Description", QString(), this);
    Label3 = NamedWidget<QLabel>("Label3", tr("Default Extension:"), this);
    Extension = NamedWidget<QLabel>("Extension", QString(), this);
    Label4 = NamedWidget<QLabel>("Label4", tr("Viewer Application:"), this);
    MIMEApplication = NamedWidget<QLabel>("MIMEApplication", QString(), this);
    QLabel* pairs[][2] = {{Label2, MIMEType}, {Label1, Description}, {Label3, Extension}, {Label4, MIMEApplication}};
    for (int i = 0; i < 4; ++i) {
        details->addWidget(pairs[i][0], i, 0);
        details->addWidget(pairs[i][1], i, 1);
    }
    details->setColumnStretch(1, 1);
    column->addLayout(details);

    auto* buttons = new QHBoxLayout;
    // Buttons made here are not auto-default, so Enter does not press them; each handler runs
    // inside Guarded through its member pointer.
    const auto button = [&](const char* name, const QString& caption, void (TMimeEditor::*handler)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        buttons->addWidget(b);
        return b;
    };
    BrowseBtn = button("BrowseBtn", tr("Browse"), &TMimeEditor::BrowseBtnClick);
    NewBtn = button("NewBtn", tr("New"), &TMimeEditor::NewBtnClick);
    EditBtn = button("EditBtn", tr("Edit"), &TMimeEditor::EditBtnClick);
    DeleteBtn = button("DeleteBtn", tr("Delete"), &TMimeEditor::DeleteBtnClick);
    Button5 = new QPushButton(tr("Close"), this);
    Button5->setObjectName("Button5");
    // Close is the only one of the six buttons left with auto-default on, and it accepts the
    // dialog.
    connect(Button5, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(Button5);
    Button1 = new QPushButton(tr("Help"), this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [] { HelpService::ShowContext(14); });
    buttons->addWidget(Button1);
    column->addLayout(buttons);

    // Rows and details are filled before the stored position is restored.
    FormShow();
    RestorePosition();
}

void TMimeEditor::FormShow(std::int32_t keep)
{
    // Header sections are reset to the delegate's column bounds on each rebuild.
    Header->resizeSection(0, kTypeWidth);
    Header->resizeSection(1, kExtensionWidth);
    ListBox->clear();
    for (std::int32_t n = 1; n <= table_.Count(); ++n) {
        TMimeTypeEntry row;
        table_.GetItem(n, row);
        ListBox->addItem(BytesToScreen(MimeTypeTexts::EditorRowText(row, n)));
    }
    int chosen = 0;
    // keep is a table number; with keep 0 or no row carrying it, the first row in sorted order is
    // chosen.
    for (int i = 0; keep > 0 && i < ListBox->count(); ++i)
        if (MimeTypeTexts::EditorRowNumber(ScreenToBytes(ListBox->item(i)->text())) == keep)
            chosen = i;
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(chosen);
    // With an empty table nothing is selected, and ListBoxClick leaves the labels as they were.
    ListBoxClick();
}

std::int32_t TMimeEditor::RowOf(const TMimeTypeEntry& entry) const
{
    for (std::int32_t n = 1; n <= table_.Count(); ++n) {
        TMimeTypeEntry row;
        table_.GetItem(n, row);
        // Entries match on type and extension, compared with SameText; the first match wins, and 0
        // means none.
        if (SameText(row.MimeType, entry.MimeType) && SameText(row.Extension, entry.Extension))
            return n;
    }
    return 0;
}

std::int32_t TMimeEditor::SelectedMimeNumber() const
{
    const QList<QListWidgetItem*> selected = ListBox->selectedItems();
    if (selected.isEmpty())
        return 0;
    const QListWidgetItem* item = selected.front();
    const std::int32_t n = MimeTypeTexts::EditorRowNumber(ScreenToBytes(item->text()));
    // A number beyond the table's count gives 0, as though nothing were selected.
    return n <= table_.Count() ? n : 0;
}

void TMimeEditor::ListBoxClick()
{
    const std::int32_t n = SelectedMimeNumber();
    if (n == 0)
        return;
    TMimeTypeEntry row;
    table_.GetItem(n, row);
    Description->setText(BytesToScreen(row.Description));
    MIMEType->setText(BytesToScreen(row.MimeType));
    // The viewer is always shown in lower case.
    MIMEApplication->setText(BytesToScreen(AsciiLowerCase(row.Viewer)));
    Extension->setText(BytesToScreen(row.Extension));
}

void TMimeEditor::NewBtnClick()
{
    TNewMimeTypeForm dlg(this);
    // A new entry starts from index 0 with empty minor type, extension and description, and its
    // row has no viewer.
    dlg.Preset(0, {}, {}, {});
    if (ModalRunner::ShowModal(&dlg) != QDialog::Accepted)
        return;
    table_.AddOrReplace(dlg.Row(0, {}));
    FormShow();
}

void TMimeEditor::EditBtnClick()
{
    const std::int32_t n = SelectedMimeNumber();
    if (n == 0)
        return;
    TMimeTypeEntry row;
    table_.GetItem(n, row);
    TNewMimeTypeForm dlg(this);
    // The dialog edits type, extension and description; the entry's viewer and user-viewer values
    // are carried over unchanged.
    dlg.Preset(MimeTypeTexts::MajorIndex(MimeTypeTexts::MajorOf(row.MimeType)), MimeTypeTexts::MinorOf(row.MimeType),
               row.Extension, row.Description);
    if (ModalRunner::ShowModal(&dlg) != QDialog::Accepted)
        return;
    // Type and extension find the row to replace: a new pair adds a row.
    const TMimeTypeEntry changed = dlg.Row(row.UserViewer, row.Viewer);
    table_.AddOrReplace(changed);
    // RowOf finds the entry's number after the change, so the rebuilt list keeps it selected.
    FormShow(RowOf(changed));
}

void TMimeEditor::DeleteBtnClick()
{
    const std::int32_t n = SelectedMimeNumber();
    if (n == 0)
        return;
    // Table numbers 1..N, where N is the count of built-in rows, cannot be deleted: with 10
    // built-ins, 10 is refused and 11 is allowed.
    if (n <= std::int32_t(TMimeManager::BuiltInRows().size())) {
        MessageService::ShowMessage("This MIME type is built in and cannot be deleted.");
        return;
    }
    // Only No stops the delete; any other result deletes.
    if (MessageService::MessageDlg("Delete the selected MIME type?", MsgDlgType::Confirmation, mbYes | mbNo) == mrNo)
        return;
    table_.Delete(n);
    // After a delete the first row is selected again.
    FormShow();
}

void TMimeEditor::BrowseBtnClick()
{
    if (SelectedMimeNumber() == 0)
        return;
    const std::string program = TMimeLaunchForm::PickViewer();
    // An empty path means no program was picked, and nothing changes.
    if (program.empty())
        return;
    MIMEApplication->setText(BytesToScreen(program));
    // The entry is rebuilt from the detail labels' text, with 1 in the place EditBtnClick passes
    // UserViewer and the picked program as viewer, so AddOrReplace replaces the row with that type
    // and extension.
    const TMimeTypeEntry changed = MimeTypeTexts::NewRow(ScreenToBytes(MIMEType->text()),
                                                         ScreenToBytes(Extension->text()),
                                                         ScreenToBytes(Description->text()), 1, program);
    table_.AddOrReplace(changed);
    FormShow(RowOf(changed));
}
