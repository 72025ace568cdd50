/*
 * Builds the address selection dialog, which puts an address book panel beside three target lists
 * for To, cc and Bcc, each with add, remove, load and save buttons. Each list item carries its
 * entry's raw bytes under kEntryRole, and a delegate paints every row as RecipientLists::RowText
 * of those bytes. Entries and SetEntries turn a list into a byte vector and back, and every list
 * operation goes through a tag from 1 to 3, with any other tag mapped to To. Showing the dialog
 * reads the view, sort order and tab from the registry into static members. Hiding it writes them
 * back only if that showing read them. Buttons and drops from the address list add the selected
 * book entry through RecipientLists::Add.
 */
#include "client/TAddressForm.h"

#include "client/AddressBookPanel.h"
#include "client/ClientContext.h"
#include "client/MenuItems.h"
#include "client/core/RecipientListFile.h"
#include "client/core/RecipientLists.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"
#include "store/records/TAddressBookEntry.h"
#include "store/TAddressBook.h"
#include "store/TWinRegistry.h"
#include "store/views/FormPosition.h"
#include "store/views/InProcessDrag.h"
#include "store/views/TAddressBookList.h"
#include "store/views/TAddressBookViewer.h"

#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

namespace {
// The role holds the entry as bytes; the screen text is made from those bytes only when it is
// shown.
constexpr int kEntryRole = Qt::UserRole;

QString RowText(const QModelIndex& index)
{
    // The row text is built from the bytes and only then converted for the screen.
    return BytesToScreen(RecipientLists::RowText(index.data(kEntryRole).toByteArray().toStdString()));
}

// A row of a target list: the name and the address in brackets.
class RecipientRowPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The delegate fills the whole row itself, using the highlight colours when the row is
        // selected and the base colours otherwise.
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->setFont(option.font);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, RowText(index));
    }
    // As wide as its text, so the list scrolls sideways to the end of a long
    // one, and never lower than its face.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics metrics(option.font);
        // For example, a row whose text is 150 pixels wide in a font 11 pixels high gets a size of
        // 151 by 13.
        return QSize(metrics.horizontalAdvance(RowText(index)) + 1, std::max(13, metrics.height()));
    }
};

struct ListFileTexts {
    const char *LoadTitle, *SaveTitle;
};
// The captions are indexed by ListIndex(tag), so row 0 is To, row 1 is cc and row 2 is Bcc.
const ListFileTexts kListFiles[3] = {{"Load Recipient List", "Save Recipient List"},
                                     {"Load cc List", "Save cc List"},
                                     {"Load Bcc List", "Save Bcc List"}};
// The filter alternates a caption with its pattern, separated by "|": .rcp files first, then all
// files.
const char kListFilter[] = "Recipient list|*.rcp|All Files|*.*";

// Tag 1 gives 0, 2 gives 1 and 3 gives 2. Any other tag, such as 0, 4 or -1, gives 0, which is the
// To list.
int ListIndex(int tag) { return tag >= 1 && tag <= 3 ? tag - 1 : 0; }

FileRequest ListFileRequest(int tag, bool save)
{
    FileRequest r;
    // A save dialog, so a new file name can be typed.
    r.Type = save ? FileRequest::Save : FileRequest::Open;
    r.Caption = save ? kListFiles[ListIndex(tag)].SaveTitle : kListFiles[ListIndex(tag)].LoadTitle;
    r.Filter = kListFilter;
    return r;
}
} // namespace

TAddressForm::TAddressForm(ClientContext& context, QWidget* owner) : QDialog(owner), context_(context)
{
    setObjectName("AddressForm");
    setWindowTitle(tr("Address Selection"));
    SetDialogBorder(this, BorderIcons::None);
    resize(583, 432);
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);
    Panel = std::make_unique<AddressBookPanel>(
        this, AddressBookPanel::Layout{{0, 4, 301, 259},
                                       {6, 268, 89, 20},
                                       {105, 268, 89, 20},
                                       {204, 268, 89, 20},
                                       {6, 296, 88, 25},
                                       {104, 296, 89, 25},
                                       {14, 332},
                                       {70, 328, 125, 21},
                                       "Erase",
                                       "Sort:",
                                       "| Add a new entry to the address book",
                                       "| Edit the highlighted entry in the address book",
                                       "| Erase the highlighted entry from the address book",
                                       "Display the address book in compact form",
                                       "|  Display the address book in full"});
    // The view and sort chosen in the panel go straight into the static members, and FormClose
    // stores them.
    Panel->OnViewChosen = [](int view) { ViewOption = view; };
    Panel->OnSortChosen = [](int order) { SortOrder = order; };

    // All twelve list buttons sit in one column at x 308, 57 by 25 pixels, at the given top.
    const auto button = [this](const char* name, const char* caption, int top, const char* hint) {
        auto* b = new QPushButton(tr(caption), this);
        b->setObjectName(name);
        b->setGeometry(308, top, 57, 25);
        SetHint(b, tr(hint));
        return b;
    };
    const char* remove = "| Remove the highlighted addres from the list";
    const char* add = "| Add the highlighted address to the list";
    ToBtn = button("ToBtn", "To >>", 6, add);
    ToRemoveBtn = button("ToRemoveBtn", "<<", 34, remove);
    LoadToBtn = button("LoadToBtn", "Load", 64, "Load recipient list from file");
    SaveToBtn = button("SaveToBtn", "Save", 96, "Save recipient list to file");
    ccBtn = button("ccBtn", "cc >>", 130, add);
    ccRemoveBtn = button("ccRemoveBtn", "<<", 159, remove);
    LoadccBtn = button("LoadccBtn", "Load", 187, "Load cc list from file");
    SaveccBtn = button("SaveccBtn", "Save", 216, "Save cc list to file");
    BccBtn = button("BccBtn", "Bcc >>", 250, add);
    BccRemoveBtn = button("BccRemoveBtn", "<<", 279, remove);
    LoadBccBtn = button("LoadBccBtn", "Load", 307, "Load Bcc list from file");
    SaveBccBtn = button("SaveBccBtn", "Save", 336, "Save Bcc list to file");
    // Each group ties its four buttons to a tag, and every lambda captures that tag by value, so
    // one handler serves all three lists.
    const struct {
        QPushButton *add, *remove, *load, *save;
        int tag;
    } groups[] = {{ToBtn, ToRemoveBtn, LoadToBtn, SaveToBtn, 1},
                  {ccBtn, ccRemoveBtn, LoadccBtn, SaveccBtn, 2},
                  {BccBtn, BccRemoveBtn, LoadBccBtn, SaveBccBtn, 3}};
    for (const auto& g : groups) {
        const int tag = g.tag;
        // The inner lambda captures by reference, which holds because Guarded runs it before the
        // outer lambda returns.
        connect(g.add, &QPushButton::clicked, this, [this, tag] { Guarded([&] { ToBtnClick(tag); }); });
        connect(g.remove, &QPushButton::clicked, this, [this, tag] { Guarded([&] { ToRemoveBtnClick(tag); }); });
        connect(g.load, &QPushButton::clicked, this, [this, tag] { Guarded([&] { LoadList(tag); }); });
        connect(g.save, &QPushButton::clicked, this, [this, tag] { Guarded([&] { SaveList(tag); }); });
    }

    // Drag events reach the list's viewport rather than the list itself, so the viewport accepts
    // drops and sends its events to this dialog's eventFilter.
    const auto list = [this](const char* name, int top) {
        auto* l = new QListWidget(this);
        l->setObjectName(name);
        l->setGeometry(376, top, 191, 115);
        // The list owns its delegate as a child, so the delegate is deleted together with the
        // list.
        l->setItemDelegate(new RecipientRowPainter(l));
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The lists get a plain font of their own instead of the dialog's bold one.
        l->setFont(QFont("MS Sans Serif", 8));
        SetHint(l, tr("| Click on an address to highlight it"));
        l->setAcceptDrops(true);
        l->viewport()->setAcceptDrops(true);
        l->viewport()->installEventFilter(this);
        return l;
    };
    ToList = list("ToList", 6);
    ccList = list("ccList", 128);
    BccList = list("BccList", 250);

    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(127, 376, 97, 27);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(tr("Cancel"), this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(239, 376, 97, 27);
    BitBtn3 = new QPushButton(tr("Help"), this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setGeometry(351, 376, 97, 27);
    // OK accepts without any check, and the caller reads the lists afterwards.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The Help button opens help context 27.
    connect(BitBtn3, &QPushButton::clicked, this, [] { HelpService::ShowContext(27); });
    Guarded([this] { RestoreFormPosition(this, "AddressForm"); });
}

TAddressForm::~TAddressForm()
{
    try {
        SaveFormPosition(this, "AddressForm");
    } catch (...) {
        // A settings file that cannot be written must not stop the dialog from closing.
    }
}

QListWidget* TAddressForm::TargetList(int tag) const
{
    QListWidget* const lists[3] = {ToList, ccList, BccList};
    return lists[ListIndex(tag)];
}

// The stored bytes are returned, not the item text, so the entries come back exactly as they were
// set.
std::vector<std::string> TAddressForm::Entries(int tag) const
{
    const QListWidget* list = TargetList(tag);
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->data(kEntryRole).toByteArray().toStdString());
    return out;
}

void TAddressForm::SetEntries(int tag, const std::vector<std::string>& entries)
{
    QListWidget* list = TargetList(tag);
    list->clear();
    for (const std::string& e : entries) {
        // The item text is the whole entry, but the painter draws RowText instead, and the tooltip
        // shows that same row text.
        auto* item = new QListWidgetItem(BytesToScreen(e), list);
        item->setData(kEntryRole, QByteArray::fromStdString(e));
        item->setToolTip(BytesToScreen(RecipientLists::RowText(e)));
    }
}

void TAddressForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Show events sent by the window system, such as on restoring from minimized, are spontaneous
    // and skipped, so FormShow runs once for each show() or exec().
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TAddressForm::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // Spontaneous hides, such as minimizing, are skipped, so FormClose runs only when the dialog
    // itself is hidden or closed.
    if (!e->spontaneous())
        Guarded([this] { FormClose(); });
}

void TAddressForm::FormShow()
{
    // The flag is cleared before reading. If a read throws, Guarded catches it and the flag stays
    // false, so FormClose writes nothing.
    settingsRead_ = false;
    TAddressBookViewer* viewer = Panel->AddressBookViewer;
    {
        // The registry object lives only inside this block, so it is released before the viewer
        // gets its book.
        TWinRegistry reg(ClientContext::SettingsKey());
        // Without a stored value the defaults are the expanded view, sort order 0 and tab 1.
        ViewOption = reg.ReadInteger("AddressBook", "ViewOption", 1);
        SortOrder = reg.ReadInteger("AddressBook", "ViewerSortOrder", 0);
        viewer->SetSelectedTab(reg.ReadInteger("AddressBook", "SelectedTab", 1));
    }
    settingsRead_ = true;
    viewer->SetAddressBook(context_.AddressBook);
    // The view is set to expanded first and switched to compact only for 0, so any other stored
    // value, such as 7, gives the expanded view.
    viewer->SetView(abvExpanded);
    Panel->ExpandedBtn->setChecked(true);
    if (ViewOption == 0) {
        viewer->SetView(abvCompact);
        Panel->CompactBtn->setChecked(true);
    }
    // An out-of-range order, for example 5, leaves the combo with no selection and the viewer on
    // its current order, while SortOrder keeps 5 and is written back as 5.
    Panel->SortLB->setCurrentIndex(SortOrder >= 0 && SortOrder <= 2 ? SortOrder : -1);
    if (SortOrder >= 0 && SortOrder <= 2)
        viewer->SetSortOrder(static_cast<TAddressBookViewerSort>(SortOrder));
}

void TAddressForm::FormClose()
{
    // Only what this showing read is written back.
    if (!settingsRead_)
        return;
    // The flag is cleared before writing, so a second hide without a new show writes nothing.
    settingsRead_ = false;
    TWinRegistry reg(ClientContext::SettingsKey());
    // BeginUpdate and EndUpdate wrap the three writes into one update of the settings key.
    reg.BeginUpdate();
    reg.WriteInteger("AddressBook", "ViewOption", ViewOption);
    reg.WriteInteger("AddressBook", "ViewerSortOrder", SortOrder);
    reg.WriteInteger("AddressBook", "SelectedTab", Panel->AddressBookViewer->SelectedTab());
    reg.EndUpdate();
}

void TAddressForm::AddSelectedEntry(int tag)
{
    TAddressBookViewer* viewer = Panel->AddressBookViewer;
    TAddressBook* book = viewer->AddressBook();
    const std::int32_t i = viewer->SelectedEntryIndex();
    if (!book || i < 0)
        return;
    TAddressBookEntry e;
    book->GetEntry(i, e);
    const int target = ListIndex(tag);
    // All three lists are copied, and Add gets the target first and then the other two in
    // rotation. For tag 2 that is cc, then Bcc, then To.
    std::vector<std::string> lists[3] = {Entries(1), Entries(2), Entries(3)};
    for (const std::string& entry : RecipientLists::EntriesOf(e))
        RecipientLists::Add(lists[target], lists[(target + 1) % 3], lists[(target + 2) % 3], entry);
    // Only a list whose contents changed is set again, because SetEntries clears the list and
    // would otherwise lose its current item.
    for (int k = 0; k < 3; ++k)
        if (lists[k] != Entries(k + 1))
            SetEntries(k + 1, lists[k]);
}

void TAddressForm::ToBtnClick(int tag)
{
    // AddSelectedEntry also checks the book and the index, so this check only returns early for
    // the index -1.
    if (Panel->AddressBookViewer->SelectedEntryIndex() == -1)
        return;
    AddSelectedEntry(tag);
}

void TAddressForm::ToRemoveBtnClick(int tag)
{
    QListWidget* list = TargetList(tag);
    // Deleting a QListWidgetItem removes it from its list. With no current item, nothing happens.
    if (QListWidgetItem* item = list->currentItem())
        delete item;
}

// A drag counts as acceptable when it is one of this program's own, which is when SourceOf finds a
// source.
bool TAddressForm::ToListDragOver(const QMimeData* data) { return InProcessDrag::SourceOf(data) != nullptr; }

void TAddressForm::ToListDragDrop(int tag, const QMimeData* data)
{
    // qobject_cast gives null for any other source, so a drop from another widget of this program
    // is accepted but adds nothing.
    if (!qobject_cast<TAddressBookList*>(InProcessDrag::SourceOf(data)))
        return;
    AddSelectedEntry(tag);
}

bool TAddressForm::eventFilter(QObject* watched, QEvent* e)
{
    // The watched object is matched to one of the three viewports, and any other object goes on to
    // the base class unchanged.
    int tag = 0;
    for (int t = 1; t <= 3; ++t)
        if (watched == TargetList(t)->viewport())
            tag = t;
    if (tag == 0)
        return QDialog::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so a single cast serves both event types.
        auto* d = static_cast<QDragMoveEvent*>(e);
        if (ToListDragOver(d->mimeData()))
            d->acceptProposedAction();
        else
            d->ignore();
        // Returning true keeps the list widget's own drag handling from ever seeing the event.
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (!ToListDragOver(d->mimeData())) {
            d->ignore();
            return true;
        }
        // Copied, never moved: the address list keeps its row.
        d->setDropAction(Qt::CopyAction);
        d->accept();
        // The list is updated after the drop has been accepted, and an exception from the update
        // is caught by Guarded.
        Guarded([&] { ToListDragDrop(tag, d->mimeData()); });
        return true;
    }
    default:
        return QDialog::eventFilter(watched, e);
    }
}

void TAddressForm::LoadList(int tag)
{
    // An empty result means the user cancelled, and only the first picked file is used.
    const auto picked = MessageService::FileDialog(ListFileRequest(tag, false));
    if (picked.empty())
        return;
    // Read whole before the list changes: a file that fails leaves the list as it was.
    SetEntries(tag, RecipientListFile::Load(picked.front()));
}

void TAddressForm::SaveList(int tag)
{
    const auto picked = MessageService::FileDialog(ListFileRequest(tag, true));
    if (!picked.empty())
        RecipientListFile::Save(picked.front(), Entries(tag));
}
