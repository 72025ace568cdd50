/*
 * Builds the address list, its Add, Edit and Delete buttons, the two exclusive view buttons and
 * the sort box on the given form, all parented to it so the form owns them. Each button's click
 * runs its handler inside Guarded, with the form as the connection context. Show resets the view
 * and the sort without calling OnViewChosen or OnSortChosen, because setting a button's check
 * state and a combo box's index in code emits neither clicked nor activated. Only a user's choice
 * reaches the window through those two callbacks.
 */
#include "client/AddressBookPanel.h"

#include "client/MenuItems.h"
#include "client/TAddEdit.h"
#include "platform/gui/Guarded.h"
#include "store/views/TAddressBookViewer.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

AddressBookPanel::AddressBookPanel(QWidget* form, const Layout& layout)
{
    AddressBookViewer = new TAddressBookViewer(form);
    AddressBookViewer->setObjectName("AddressBookViewer");
    AddressBookViewer->setGeometry(layout.Viewer);
    AddressBookViewer->SetFont(QFont("MS Sans Serif", 8));
    SetHint(AddressBookViewer, QObject::tr("| Click on an address to highlight it"));
    // Makes one push button on form; the caption and the hint pass through tr.
    const auto button = [form](const char* name, const char* caption, const QRect& at, const char* hint) {
        auto* b = new QPushButton(QObject::tr(caption), form);
        b->setObjectName(name);
        b->setGeometry(at);
        SetHint(b, QObject::tr(hint));
        return b;
    };
    AddBtn = button("AddBtn", "Add", layout.Add, layout.AddHint);
    EditBtn = button("EditBtn", "Edit", layout.Edit, layout.EditHint);
    DeleteBtn = button("DeleteBtn", layout.DeleteCaption, layout.Delete, layout.DeleteHint);
    // Speed buttons are checkable tool buttons, so the exclusive group below can keep one of the
    // two checked.
    const auto speed = [form](const char* name, const char* caption, const QRect& at, const char* hint) {
        auto* b = new QToolButton(form);
        b->setObjectName(name);
        b->setText(QObject::tr(caption));
        b->setGeometry(at);
        b->setCheckable(true);
        SetHint(b, QObject::tr(hint));
        return b;
    };
    CompactBtn = speed("CompactBtn", "Compact", layout.Compact, layout.CompactHint);
    ExpandedBtn = speed("ExpandedBtn", "Verbose", layout.Expanded, layout.ExpandedHint);
    ViewGroup = new QButtonGroup(form);
    ViewGroup->setExclusive(true);
    ViewGroup->addButton(CompactBtn);
    ViewGroup->addButton(ExpandedBtn);
    // Starts on Verbose, matching what Show sets.
    ExpandedBtn->setChecked(true);
    Label1 = new QLabel(QObject::tr(layout.SortCaption), form);
    Label1->setObjectName("Label1");
    Label1->move(layout.Label);
    SortLB = new QComboBox(form);
    SortLB->setObjectName("SortLB");
    SortLB->setGeometry(layout.Sort);
    // The item order must match TAddressBookViewerSort, because SortLBClick casts the index 0..2
    // straight to it; index 0 is absLastName, as Show assumes.
    SortLB->addItems({QObject::tr("Last Name"), QObject::tr("First Name"), QObject::tr("Address")});
    SetHint(SortLB, QObject::tr("| Select the sort order"));

    // Add and Edit take form as the owner of the entry dialog; Delete needs only the viewer.
    QObject::connect(AddBtn, &QPushButton::clicked, form,
                     [this, form] { Guarded([&] { AddAddressBookEntry(form, AddressBookViewer); }); });
    QObject::connect(EditBtn, &QPushButton::clicked, form,
                     [this, form] { Guarded([&] { EditAddressBookEntry(form, AddressBookViewer); }); });
    QObject::connect(DeleteBtn, &QPushButton::clicked, form,
                     [this] { Guarded([&] { EraseAddressBookEntry(AddressBookViewer); }); });
    QObject::connect(CompactBtn, &QToolButton::clicked, form, [this] { Guarded([this] { CompactBtnClick(); }); });
    QObject::connect(ExpandedBtn, &QToolButton::clicked, form, [this] { Guarded([this] { ExpandedBtnClick(); }); });
    // activated fires only on a user's choice, not on the setCurrentIndex in Show.
    QObject::connect(SortLB, &QComboBox::activated, form, [this] { Guarded([this] { SortLBClick(); }); });
}

void AddressBookPanel::Show(TAddressBook* book)
{
    AddressBookViewer->SetAddressBook(book);
    AddressBookViewer->SetView(abvExpanded);
    ExpandedBtn->setChecked(true);
    AddressBookViewer->SetSortOrder(absLastName);
    SortLB->setCurrentIndex(0);
}

// Checks the button itself as well, so the state holds whether the click came from the button or
// was called directly; 0 tells the window Compact was chosen.
void AddressBookPanel::CompactBtnClick()
{
    CompactBtn->setChecked(true);
    AddressBookViewer->SetView(abvCompact);
    if (OnViewChosen)
        OnViewChosen(0);
}

// Same as CompactBtnClick, reporting 1 for Verbose.
void AddressBookPanel::ExpandedBtnClick()
{
    ExpandedBtn->setChecked(true);
    AddressBookViewer->SetView(abvExpanded);
    if (OnViewChosen)
        OnViewChosen(1);
}

void AddressBookPanel::SortLBClick()
{
    // currentIndex is -1 when nothing is selected, which the range check turns away before the
    // cast.
    const int order = SortLB->currentIndex();
    if (order < 0 || order > 2)
        return;
    AddressBookViewer->SetSortOrder(static_cast<TAddressBookViewerSort>(order));
    if (OnSortChosen)
        OnSortChosen(order);
}
