/*
 * Builds the address book window, an MDI child that wraps an AddressBookPanel and adds a Help
 * button. The panel's controls are placed from a fixed layout of rectangles and captions. On the
 * first show only, the window restores its stored bounds and then points the panel at the shared
 * address book from the client context. On close it saves its bounds once before the base class
 * handles the close. Both flags make repeated events harmless.
 */
#include "client/TAddressBookForm.h"

#include "client/AddressBookPanel.h"
#include "client/ClientContext.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "store/views/FormPosition.h"
#include "store/views/TAddressBookViewer.h"

#include <QPushButton>
#include <QShowEvent>

TAddressBookForm::TAddressBookForm(ClientContext& context, QWidget* parent) : TChildForm(parent), context_(context)
{
    setObjectName("AddressBook");
    setWindowTitle(tr("Address Book"));
    resize(314, 394);
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);
    // The rectangles are given in pixels as left, top, width and height, and the sort label gets
    // only a point. The strings that start with "|" are hints.
    Panel = std::make_unique<AddressBookPanel>(this,
                                               AddressBookPanel::Layout{{2, 4, 301, 259},
                                                                        {6, 268, 89, 25},
                                                                        {105, 268, 89, 25},
                                                                        {204, 268, 89, 25},
                                                                        {6, 304, 89, 25},
                                                                        {105, 304, 89, 25},
                                                                        {6, 344},
                                                                        {104, 340, 189, 21},
                                                                        "Delete",
                                                                        "Sort By:",
                                                                        "| Add a new address to the address book",
                                                                        "| Edit the highlighted address",
                                                                        "| Delete the highlighted address",
                                                                        "| Display the address list in compact form",
                                                                        "| Display the address list in full"});
    HelpBtn = new QPushButton(tr("Help"), this);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setGeometry(204, 304, 89, 25);
    // The Help button opens help context 3.
    connect(HelpBtn, &QPushButton::clicked, this, [] { HelpService::ShowContext(3); });
    // Giving focus to the window hands it on to the address viewer inside the panel.
    setFocusProxy(Panel->AddressBookViewer);
}

TAddressBookForm::~TAddressBookForm() = default;

void TAddressBookForm::showEvent(QShowEvent* e)
{
    TChildForm::showEvent(e);
    // showEvent comes again each time the window is shown, and the flag makes sure restoring the
    // bounds and loading the book happen only the first time.
    if (shown_)
        return;
    shown_ = true;
    // Restored once the window sits in its MDI frame, whose bounds are the ones stored.
    Guarded([this] { RestoreFormPosition(this, "AddressBook"); });
    // The book is handed to the panel only after the bounds are restored, and a failure in either
    // step is caught by Guarded without stopping the show.
    Guarded([this] { Panel->Show(context_.AddressBook); });
}

void TAddressBookForm::closeEvent(QCloseEvent* e)
{
    // A close event can arrive more than once for the same window, and the flag saves the bounds
    // only on the first.
    if (!positionSaved_) {
        positionSaved_ = true;
        Guarded([this] { SaveFormPosition(this, "AddressBook"); });
    }
    // The bounds are saved before the base class handles the close, while the window still has
    // them.
    TChildForm::closeEvent(e);
}
