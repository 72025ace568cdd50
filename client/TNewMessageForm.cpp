/*
 * The window for composing a new message inside the MDI area. The constructor builds a tool bar
 * and a scroll box. The box holds the header panel (recipients, attachments, From, subject), a
 * grab bar, and the editor framed by a blotter; FitArea lays these out again on each resize of the
 * box's content. The To, cc and Bcc fields are resolved against the address book into three
 * recipient lists when they lose focus and before sending. The address-book and attachment dialogs
 * replace those lists and the attachment list. The spelling menus drive the shared spell checker,
 * the thesaurus and the live highlighter. Mouse events on the editor turn links into clicks, and
 * each close runs CanClose, which may keep the text in a file, in the queue or in the program
 * folder.
 */
#include "client/TNewMessageForm.h"

#include "client/Appearance.h"
#include "client/ClientContext.h"
#include "client/ComposeSpelling.h"
#include "client/EditorLines.h"
#include "client/ClientLimits.h"
#include "client/LimitedTextEdit.h"
#include "client/LiveSpellHighlighter.h"
#include "client/MenuItems.h"
#include "client/TAddressForm.h"
#include "client/TAttachmentForm.h"
#include "client/TSpellCheckDialog.h"
#include "client/TSpellSetupDialog.h"
#include "client/TThesaurusDialog.h"
#include "client/WebLinks.h"
#include "client/core/ComposeRecipients.h"
#include "client/core/KeptComposeTexts.h"
#include "client/core/MimeTypeTexts.h"
#include "client/core/SpellCheckPass.h"
#include "controls/TGrabBar.h"
#include "controls/TqelSmoothBlotter.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "platform/SpellChecker.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/views/FormPosition.h"
#include "store/views/StatusBitmaps.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <algorithm>
#include <array>

namespace {
// The question CanClose asks, with Yes, No and Cancel, when the editor text is modified.
const char* const kCloseQuery =
    "This message has been edited. Save changes to disk?\r\rTo add the message to the pendig mailbox please "
    "select\rCancel and the the Send Later button in th Mesage Editor\r\rPlease note that if you are editing a "
    "pending message\rand you select No then the pending message will be \rpermanently removed. If this is not "
    "your intention \rplease select cancel and then select the Send Now \ror Send Later button from the Message "
    "Editor.";
// The hint given to each of the three recipient fields.
const char* const kRecipientHint = "| Click on Address Book button to add recipients";
// The header panel's starting height and the grab bar's first position; dragging the bar changes
// the panel's height afterwards.
constexpr int kHeaderHeight = 112;
constexpr int kHelpContext = 6;

// Searches the whole menu for an action by object name; findChild returns nullptr when none has
// that name.
QAction* Item(QMenu* menu, const char* name) { return menu->findChild<QAction*>(name); }

// Selects length characters from start, so the spelling dialog can show the word it has stopped
// on.
void SelectRange(QPlainTextEdit* edit, int start, int length)
{
    QTextCursor c(edit->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// Uses a cursor of its own, so the replacement does not leave the editor's selection on the range.
void ReplaceRange(QPlainTextEdit* edit, int start, int length, const QString& text)
{
    QTextCursor c(edit->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    c.insertText(text);
}
} // namespace

TNewMessageForm::TNewMessageForm(ClientContext& context, QWidget* parent) : TChildForm(parent), context_(context)
{
    setObjectName("NewMessageForm");
    setWindowTitle(tr("New Message"));
    // Once a close is accepted, the form is deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(548, 452);
    // Child widgets inherit this bold font unless they are given their own; the editor receives
    // its stored font later.
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // The tool bar comes first so that Panel2 exists when it is added to the top layout.
    BuildToolBar();
    top->addWidget(Panel2);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The box only scrolls; the fields and the editor take the focus.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    ScrollBox1->setWidgetResizable(true);
    area_ = new QWidget;
    area_->setObjectName("ScrollBox1Area");
    // Fixed scroll ranges: below this size the box scrolls.
    area_->setMinimumSize(430, 300);
    BuildHeaderPanel(area_);
    GrabBar1 = new TGrabBar(area_);
    GrabBar1->setObjectName("GrabBar1");
    GrabBar1->SetThickness(4);
    BuildEditor(area_);
    // The bar stands below the header before it sizes its two windows.
    GrabBar1->SetBounds(QRect(0, kHeaderHeight, area_->width(), GrabBar1->Thickness()));
    // Both windows must exist before the bar can size them, so the bar is linked only after the
    // header and the editor are built.
    GrabBar1->SetWindowA(Panel1);
    GrabBar1->SetWindowB(Blotter1);
    // Resizes of the area reach eventFilter, which calls FitArea.
    area_->installEventFilter(this);
    ScrollBox1->setWidget(area_);
    BuildTabOrder();
    top->addWidget(ScrollBox1, 1);
    // Runs after the editor and the tool bar are built, since the menus use Memo1 and SpellBtn.
    BuildMenus();
    // Lays out the panel, bar and editor once, before any resize event has arrived.
    FitArea();
    // showEvent gives the focus to this proxy on the first show.
    setFocusProxy(ToEdt);
}

TNewMessageForm::~TNewMessageForm() = default;

void TNewMessageForm::BuildToolBar()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(52);
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(2, 2, 2, 2);
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, Panel2);
        b->setObjectName(name);
        // Wider than designed only where the font would cut the caption.
        b->setFixedSize(std::max(58, b->fontMetrics().horizontalAdvance(caption) + 10), 45);
        // A click leaves the focus in the field being typed in; Shift+Tab from
        // the To field reaches the buttons, so a message can be sent without a mouse.
        b->setFocusPolicy(Qt::TabFocus);
        bar->addWidget(b);
        return b;
    };
    AddBookBtn = button("AddBookBtn", tr("Address"));
    AttachBtn = button("AttachBtn", tr("Attach"));
    RecordBtn = button("ExplorerButton2", tr("Recorder"));
    SpellBtn = button("SpellBtn", tr("Spelling"));
    MailNowBtn = button("MailNowBtn", tr("Send now"));
    MailLaterBtn = button("MailLaterBtn", tr("Send later"));
    CloseBtn = button("CloseBtn", tr("Cancel"));
    // This button has no caption, so its width stays at 58 and it shows an icon only.
    HelpBtn = button("ExplorerButton3", {});
    HelpBtn->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    bar->addStretch();
    connect(AddBookBtn, &QPushButton::clicked, this, [this] { Guarded([this] { AddBookBtnClick(); }); });
    connect(AttachBtn, &QPushButton::clicked, this, [this] { Guarded([this] { AttachBtnClick(); }); });
    connect(RecordBtn, &QPushButton::clicked, this, [this] { Guarded([this] { RecordBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { Guarded([] { HelpService::ShowContext(kHelpContext); }); });
    connect(MailNowBtn, &QPushButton::clicked, this, [this] { Guarded([this] { MailNowBtnClick(); }); });
    connect(MailLaterBtn, &QPushButton::clicked, this, [this] { Guarded([this] { MailLaterBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &TChildForm::CloseWindow);
    // The keys mail programs give these buttons, live while the focus is in
    // this window; the editor takes Tab, so the tool bar is hard to reach by it.
    const std::pair<QPushButton*, QKeySequence> keys[] = {
        {MailNowBtn, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {MailLaterBtn, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)},
        {AttachBtn, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}};
    for (const auto& [button, sequence] : keys) {
        auto* key = new QShortcut(sequence, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, button, &QPushButton::click);
        // The tooltip shows the key in the platform's own notation.
        button->setToolTip(sequence.toString(QKeySequence::NativeText));
    }
    CloseOnEscape();
}

void TNewMessageForm::BuildHeaderPanel(QWidget* area)
{
    Panel1 = new QWidget(area);
    Panel1->setObjectName("Panel1");
    // Only the height is set here; FitArea gives the panel the area's width later.
    Panel1->resize(Panel1->width(), kHeaderHeight);
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setVerticalSpacing(2);
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, Panel1);
        l->setBuddy(buddy);
        return l;
    };
    const auto edit = [&](const char* name, const char* hint) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(name);
        SetHint(e, hint);
        return e;
    };
    ToEdt = edit("ToEdt", kRecipientHint);
    ccEdt = edit("ccEdt", kRecipientHint);
    BccEdt = edit("BccEdt", kRecipientHint);
    AttachmentsLB = new QComboBox(Panel1);
    AttachmentsLB->setObjectName("AttachmentsLB");
    // Click focus only: the mouse reaches it, but it stays out of the Tab chain.
    AttachmentsLB->setFocusPolicy(Qt::ClickFocus);
    AttachmentsLB->setMaxVisibleItems(16);
    AttachmentsLB->setIconSize(QSize(16, 16));
    SetHint(AttachmentsLB, "| Click on the Attachments button to attach files to the message");
    SubjectEdt = edit("SubjectEdt", "| Enter the message subject here");
    AddSig = new QCheckBox(tr(" Add signature to the end of this message"), Panel1);
    AddSig->setObjectName("AddSig");
    AddSig->setFocusPolicy(Qt::ClickFocus);
    // The box is ticked before the connection is made, so the initial state does not write the
    // setting.
    AddSig->setChecked(Settings.Options.UseSignature);
    // Each tick writes the shared option at once, so windows opened afterwards start with the same
    // choice.
    connect(AddSig, &QCheckBox::toggled, this, [](bool on) { Settings.Options.UseSignature = on; });
    FromList = new QComboBox(Panel1);
    FromList->setObjectName("FromList");
    FromList->setEditable(true);
    FromList->setFocusPolicy(Qt::ClickFocus);
    FromList->lineEdit()->setFocusPolicy(Qt::ClickFocus); // no tab stop either
    for (const std::string& a : ComposeRecipients::FromAddresses(Settings))
        FromList->addItem(QString::fromStdString(a));
    grid->addWidget(label(tr("To:"), ToEdt), 0, 0);
    grid->addWidget(ToEdt, 0, 1);
    grid->addWidget(label(tr("Attachments:"), AttachmentsLB), 0, 2);
    grid->addWidget(AttachmentsLB, 0, 3);
    grid->addWidget(label(tr("cc:"), ccEdt), 1, 0);
    grid->addWidget(ccEdt, 1, 1);
    grid->addWidget(label(tr("From:"), FromList), 1, 2);
    grid->addWidget(FromList, 1, 3);
    grid->addWidget(label(tr("Bcc:"), BccEdt), 2, 0);
    grid->addWidget(BccEdt, 2, 1);
    grid->addWidget(AddSig, 2, 2, 1, 2);
    grid->addWidget(label(tr("Subject:"), SubjectEdt), 3, 0);
    grid->addWidget(SubjectEdt, 3, 1, 1, 3);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    grid->setRowStretch(4, 1);
    // FocusOut on these three fields resolves their recipients in eventFilter.
    for (QLineEdit* e : {ToEdt, ccEdt, BccEdt})
        e->installEventFilter(this);
}

void TNewMessageForm::BuildEditor(QWidget* area)
{
    Blotter1 = new TqelSmoothBlotter(area);
    Blotter1->setObjectName("Blotter1");
    Blotter1->SetBorderWidth(8);
    auto* frame = new QVBoxLayout(Blotter1);
    frame->setContentsMargins(0, 0, 0, 0);
    Memo1 = new LimitedTextEdit(Blotter1);
    Memo1->setObjectName("Memo1");
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The text keeps 10 pixels from the left and right edges.
    Memo1->setContentsMargins(10, 0, 10, 0);
    frame->addWidget(Memo1);
    // Assumes the window is active until showEvent learns the real state.
    SetCaptionColour(true);
    Guarded([this] {
        // The editor's built-in font is the default passed to StoredFont.
        const FontSpec designed = SpecFromFont(Memo1->font(), FontSpec{});
        Memo1->setFont(FontFromSpec(StoredFont("EditorFont", designed)));
        QPalette p = Memo1->palette();
        p.setColor(QPalette::Base, StoredColour("EditorColour"));
        Memo1->setPalette(p);
    });
    // Without mouse tracking, move events arrive only while a button is held, and the hover cursor
    // in EditorEvent would never change.
    Memo1->viewport()->setMouseTracking(true);
    Memo1->viewport()->installEventFilter(this);
}

void TNewMessageForm::BuildTabOrder()
{
    // Only once the fields are in this window: a link to the tool bar is refused before.
    setTabOrder(ToEdt, ccEdt);
    setTabOrder(ccEdt, BccEdt);
    setTabOrder(BccEdt, SubjectEdt);
    setTabOrder(SubjectEdt, Memo1);
    QWidget* previous = Memo1;
    for (QWidget* b : {AddBookBtn, AttachBtn, RecordBtn, SpellBtn, MailNowBtn, MailLaterBtn, CloseBtn, HelpBtn}) {
        setTabOrder(previous, b);
        previous = b;
    }
}

void TNewMessageForm::BuildMenus()
{
    // Cut, Copy and Delete act on the focused recipient field, else on the editor.
    const auto onField = [this](void (*field)(QLineEdit*), void (*editor)(QPlainTextEdit*)) {
        // Decided at the moment the item is triggered, not when the menu is built.
        return [this, field, editor] {
            if (QLineEdit* e = FocusedField())
                field(e);
            else
                editor(Memo1);
        };
    };
    // The Edit menu and the pop-up menu share their items, named ...1 and ...2.
    const auto editItems = [&](const std::array<const char*, 5>& name) {
        return std::vector<TMenuItem>{
            {name[0], "Undo", "Ctrl+Z", nullptr, [this] { Memo1->undo(); }},
            {name[1], "Cu&t", "Ctrl+X", nullptr,
             onField([](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit* m) { m->cut(); })},
            {name[2], "&Copy", "Ctrl+C", nullptr,
             onField([](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* m) { m->copy(); })},
            {name[3], "&Paste", "Ctrl+V", nullptr, [this] { Memo1->paste(); }},
            {name[4], "&Delete", "Ctrl+Del", nullptr,
             onField([](QLineEdit* e) { e->del(); }, [](QPlainTextEdit* m) { m->textCursor().removeSelectedText(); })},
        };
    };
    const TMenuItem sep{nullptr, nullptr, nullptr, nullptr, {}};
    const auto selectAll = [this] { Memo1->selectAll(); };
    const auto check = [this](SpellScope s) { return [this, s] { CheckSpelling(s); }; };
    const auto thesaurus = [this] { ThesaurusLookup(); };

    Edit1 = new QMenu(tr("&Edit"), this);
    Edit1->setObjectName("Edit1");
    std::vector<TMenuItem> items = editItems({"Undo1", "Cut1", "Copy1", "Paste1", "Delete1"});
    items.push_back({"SelectAll1", "Select &All", nullptr, nullptr, selectAll});
    items.push_back({"Find1", "Find", nullptr, nullptr, {}});
    items.push_back({"Findnext1", "Find next", "F3", nullptr, {}});
    AddMenuItems(Edit1, this, items);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    items = {{"Edit2", "Edit", nullptr, nullptr, {}}, sep};
    for (TMenuItem& i : editItems({"Undo2", "Cut2", "Copy2", "Paste2", "Delete2"}))
        items.push_back(std::move(i));
    const std::vector<TMenuItem> rest{
        sep,
        {"SelectAll2", "Select &All", nullptr, nullptr, selectAll},
        sep,
        {"Checkdocument2", "Check document...", nullptr, nullptr, check(SpellScope::Document)},
        {"Checkfromcursor2", "Check from cursor...", nullptr, nullptr, check(SpellScope::FromCursor)},
        {"Checkselection2", "Check selection...", nullptr, nullptr, check(SpellScope::Selection)},
        sep,
        {"Livespell2", "Live spell", nullptr, nullptr, {}},
        sep,
        {"Thesaurus2", "Thesaurus...", nullptr, nullptr, thesaurus}};
    items.insert(items.end(), rest.begin(), rest.end());
    AddMenuItems(PopupMenu1, this, items);
    // The pop-up's items show the Edit menu's keys, which work through the Edit menu.
    for (QAction* a : PopupMenu1->actions())
        a->setShortcutContext(Qt::WidgetShortcut);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    AddMenuItems(PopupMenu2, this,
                 {{"Checkdocument1", "Check document...", nullptr, nullptr, check(SpellScope::Document)},
                  {"Checkfromcursor1", "Check from cursor...", nullptr, nullptr, check(SpellScope::FromCursor)},
                  {"Checkselection1", "Check selection...", nullptr, nullptr, check(SpellScope::Selection)},
                  sep,
                  {"LiveSpell", "Live Spell", nullptr, nullptr, {}},
                  sep,
                  {"Setup1", "Setup...", nullptr, nullptr, [this] { SpellSetup(); }},
                  sep,
                  {"ThesaurusMenu", "Thesaurus...", nullptr, nullptr, thesaurus}});

    // Both menus set their enabled states again each time they open.
    connect(Edit1, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    connect(PopupMenu2, &QMenu::aboutToShow, this,
            [this] { Item(PopupMenu2, "Checkselection1")->setEnabled(Memo1->textCursor().hasSelection()); });
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });

    const SpellChecker& checker = ComposeSpelling::Checker();
    const bool live = ComposeSpelling::Setup().LiveSpell;
    LiveSpell1 = new LiveSpellHighlighter(Memo1->document(), checker);
    // Live marking runs only when the setup asks for it and a checker is available, yet the menu
    // ticks show the setup either way.
    LiveSpell1->SetLiveSpell(live && checker.Available());
    for (QAction* a : {Item(PopupMenu2, "LiveSpell"), Item(PopupMenu1, "Livespell2")}) {
        a->setCheckable(true);
        a->setChecked(live);
        // Signals from the user reach SetLiveSpell, which keeps both menu ticks in step.
        connect(a, &QAction::toggled, this, [this](bool on) { Guarded([this, on] { SetLiveSpell(on); }); });
    }
    connect(SpellBtn, &QPushButton::clicked, this, [this] {
        const SpellChecker& c = ComposeSpelling::Checker();
        // Without a checker the status line explains why, but the menu still opens below the
        // button.
        if (!c.Available())
            context_.SetStatusText(QString::fromStdString(c.Status()));
        PopupMenu2->popup(SpellBtn->mapToGlobal(QPoint(0, SpellBtn->height())));
    });
}

QSize TNewMessageForm::minimumSizeHint() const { return {365, 300}; }

std::vector<std::string> TNewMessageForm::SaveLines() const { return EditorLines(Memo1); }

std::vector<TChildForm::MergedMenu> TNewMessageForm::MergedMenus() const { return {{1, Edit1}}; }

void TNewMessageForm::ApplyAppearance(const TAppearance& appearance)
{
    ApplyTextAppearance(Memo1, appearance.EditorFont, appearance.EditorColour);
}

void TNewMessageForm::FitArea()
{
    // The header keeps its height (the splitter changes it); the editor's frame takes the rest.
    const int w = area_->width(), h = area_->height();
    // For an area of 600 by 400 with a 112-pixel header, the bar sits at y = 112, and the editor
    // frame starts at y = 116 with a height of 284.
    Panel1->setGeometry(0, 0, w, Panel1->height());
    GrabBar1->SetBounds(QRect(0, Panel1->height(), w, GrabBar1->Thickness()));
    const int top = GrabBar1->y() + GrabBar1->Thickness();
    // Clamped to zero when the area is shorter than the header and the bar together.
    Blotter1->setGeometry(0, top, w, std::max(0, h - top));
}

void TNewMessageForm::SetCaptionColour(bool active)
{
    // The frame shows the caption colour of an active or an inactive window.
    Blotter1->SetColor(palette().color(active ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
}

std::vector<std::string>& TNewMessageForm::ListOf(QLineEdit* field)
{
    // Any other field, nullptr included, maps to the To list.
    return field == ccEdt ? CcRecipients : field == BccEdt ? BccRecipients : ToRecipients;
}

QLineEdit* TNewMessageForm::FocusedField() const
{
    // The focus is checked across the whole application; nullptr when it is in none of the three
    // fields.
    QWidget* f = QApplication::focusWidget();
    for (QLineEdit* e : {ToEdt, ccEdt, BccEdt})
        if (f == e)
            return e;
    return nullptr;
}

void TNewMessageForm::UpdateEditMenu()
{
    // Paste is enabled only when the clipboard holds text.
    const bool text = !QApplication::clipboard()->text().isEmpty();
    const bool editorSelection = Memo1->textCursor().hasSelection();
    const bool selection = editorSelection || ToEdt->hasSelectedText() || ccEdt->hasSelectedText() ||
                           BccEdt->hasSelectedText();
    for (QMenu* m : {Edit1, PopupMenu1})
        for (QAction* a : m->actions()) {
            // Drops the trailing digit, so "Cut1" and "Cut2" both give "Cut"; items without a name
            // stay empty.
            const QString n = a->objectName().chopped(a->objectName().isEmpty() ? 0 : 1);
            if (n == "Paste")
                a->setEnabled(text);
            else if (n == "Cut" || n == "Copy" || n == "Delete")
                a->setEnabled(selection);
        }
    // Selections in the recipient fields do not count here, because the check works only on the
    // editor's text.
    Item(PopupMenu1, "Checkselection2")->setEnabled(editorSelection);
}

namespace {
const TAddressBook& BookOf(const ClientContext& context)
{
    // When the context has no address book, an empty one is used, so Resolve and UnknownRecipients
    // always receive a book.
    static TAddressBook none;
    return context.AddressBook ? *context.AddressBook : none;
}
} // namespace

void TNewMessageForm::ResolveField(QLineEdit* field)
{
    std::vector<std::string>& list = ListOf(field);
    // Resolve is given the field's text and the previous list; its result replaces the list.
    list = ComposeRecipients::Resolve(field->text().toStdString(), list, BookOf(context_));
}

std::vector<std::string> TNewMessageForm::ResolveFields()
{
    // A click on a tool button leaves the focus in the field being typed in.
    for (QLineEdit* field : {ToEdt, ccEdt, BccEdt})
        ResolveField(field);
    // Returns the recipients the address book does not know, judged on what Content builds after
    // the three fields are resolved.
    return OutgoingLayout::UnknownRecipients(Content(), BookOf(context_));
}

bool TNewMessageForm::eventFilter(QObject* watched, QEvent* e)
{
    // Besides the area and the viewport, only the three recipient fields are watched, so only they
    // reach the FocusOut branch.
    if (watched == area_ && e->type() == QEvent::Resize)
        FitArea();
    else if (watched == Memo1->viewport() && EditorEvent(e))
        return true;
    else if (e->type() == QEvent::FocusOut)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            Guarded([this, field] { ResolveField(field); });
    // A field that loses focus still passes the event on after it is resolved.
    return TChildForm::eventFilter(watched, e);
}

std::optional<MessageTextView::Link> TNewMessageForm::EditorLinkAt(const QPoint& p) const
{
    const QTextCursor c = Memo1->cursorForPosition(p);
    // The cursor lands between characters: the one right of it is under the
    // mouse unless the mouse is left of the cursor.
    int column = c.positionInBlock();
    // When the mouse is over the right half of character 3, the cursor lands at column 4; because
    // the mouse is left of that cursor, column 3 is the one tested.
    if (p.x() < Memo1->cursorRect(c).left() && column > 0)
        --column;
    // Links are found on the single line under the mouse, with Start and Length counted in columns
    // of that line.
    for (MessageTextView::Link& l : MessageTextView::FindLinks(c.block().text(), c.blockNumber()))
        if (column >= l.Start && column < l.Start + l.Length)
            return std::move(l);
    return std::nullopt;
}

bool TNewMessageForm::EditorEvent(QEvent* e)
{
    const auto* m = dynamic_cast<QMouseEvent*>(e);
    if (!m)
        return false;
    const QPoint p = m->position().toPoint();
    // Only moves with no button held change the pointer, so a drag keeps the text cursor shape.
    if (e->type() == QEvent::MouseMove && m->buttons() == Qt::NoButton)
        Memo1->viewport()->setCursor(EditorLinkAt(p) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    else if (e->type() == QEvent::MouseButtonPress)
        pressedLink_ = m->button() == Qt::LeftButton ? EditorLinkAt(p) : std::nullopt;
    else if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton && pressedLink_) {
        const auto link = EditorLinkAt(p);
        // Press and release must fall on the same link, compared by line and start, so a release
        // on another link is not a click.
        const bool same = link && link->Line == pressedLink_->Line && link->Start == pressedLink_->Start;
        pressedLink_.reset();
        // A drag that selects text is no click on a link.
        if (same && !Memo1->textCursor().hasSelection()) {
            const MessageTextView::Link clicked = *link;
            // After the editor has taken the release: the click may open a window.
            QMetaObject::invokeMethod(
                this, [this, clicked] { Guarded([&] { EditorLinkClick(clicked); }); }, Qt::QueuedConnection);
        }
    }
    return false;
}

void TNewMessageForm::EditorLinkClick(const MessageTextView::Link& link)
{
    const std::string text = link.Text.toStdString();
    if (link.Type == MessageTextView::Link::Mail) {
        // The main window owns the new window, so its close query always runs.
        if (context_.OpenCompose)
            context_.OpenCompose(ComposeRecipients::LinkAddress(text));
        return;
    }
    // Any other link is opened, then the editor is repainted.
    OpenMessageLink(text);
    update();
}

void TNewMessageForm::CheckSpelling(SpellScope scope)
{
    SpellChecker& checker = ComposeSpelling::Checker();
    if (!checker.Available()) {
        context_.SetStatusText(QString::fromStdString(checker.Status()));
        return;
    }
    const QTextCursor caret = Memo1->textCursor();
    // Document checks from 0 and FromCursor from the caret, both passing end = -1; Selection
    // passes its own bounds.
    int start = 0, end = -1;
    if (scope == SpellScope::FromCursor) {
        start = caret.position();
    } else if (scope == SpellScope::Selection) {
        if (!caret.hasSelection())
            return;
        start = caret.selectionStart();
        end = caret.selectionEnd();
    }
    SpellCheckPass pass(checker, Memo1->toPlainText(), start, end);
    // When the pass finds no word to show, the dialog is skipped and the completion message
    // appears at once.
    if (pass.Current()) {
        TSpellCheckDialog dialog(pass, this);
        dialog.OnShowWord = [this](const SpellCheckPass::Word& w) { SelectRange(Memo1, w.Start, w.Length); };
        dialog.OnChange = [this](const SpellCheckPass::Word& w, const QString& replacement) {
            ReplaceRange(Memo1, w.Start, w.Length, replacement);
        };
        dialog.ShowCurrent();
        const int result = ModalRunner::ShowModal(&dialog);
        // Added words are no longer marked.
        LiveSpell1->rehighlight();
        // A cancelled check gives no completion message.
        if (result != QDialog::Accepted)
            return;
    }
    MessageService::ShowMessage("The spelling check is complete.");
}

void TNewMessageForm::ThesaurusLookup()
{
    const Thesaurus& thesaurus = ComposeSpelling::SharedThesaurus();
    if (!thesaurus.Available()) {
        context_.SetStatusText(QString::fromStdString(thesaurus.Status()));
        return;
    }
    const QTextCursor caret = Memo1->textCursor();
    SpellCheckPass::Word word;
    // The selected text is looked up as it stands; otherwise WordAt takes the word at the caret.
    if (caret.hasSelection())
        word = {caret.selectionStart(), caret.selectionEnd() - caret.selectionStart(), caret.selectedText()};
    else
        word = SpellCheckPass::WordAt(Memo1->toPlainText(), caret.position());
    TThesaurusDialog dialog(thesaurus, word.Text, this);
    if (ModalRunner::ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QString replacement = dialog.Replacement();
    // An empty or unchanged replacement leaves the text as it is.
    if (!replacement.isEmpty() && replacement != word.Text)
        ReplaceRange(Memo1, word.Start, word.Length, replacement);
}

void TNewMessageForm::SpellSetup()
{
    SpellingSetup setup = ComposeSpelling::Setup();
    SpellChecker& checker = ComposeSpelling::Checker();
    TSpellSetupDialog dialog(setup, checker, this);
    if (ModalRunner::ShowModal(&dialog) != QDialog::Accepted)
        return;
    WaitCursor wait;
    // Removed words are dropped from the checker before the new setup is applied.
    for (const std::string& w : dialog.RemovedWords())
        checker.RemoveWord(w);
    setup.Language = dialog.Language();
    ComposeSpelling::ApplySetup(setup);
    if (!checker.Available())
        context_.SetStatusText(QString::fromStdString(checker.Status()));
    // The same test as at construction: the setup asks for live marking and the checker is
    // available.
    LiveSpell1->SetLiveSpell(setup.LiveSpell && checker.Available());
}

void TNewMessageForm::SetLiveSpell(bool on)
{
    for (QAction* a : {Item(PopupMenu2, "LiveSpell"), Item(PopupMenu1, "Livespell2")}) {
        // Without the blocker, setChecked would emit toggled and call this method again for each
        // item.
        const QSignalBlocker quiet(a);
        a->setChecked(on);
    }
    const SpellChecker& checker = ComposeSpelling::Checker();
    LiveSpell1->SetLiveSpell(on && checker.Available());
    SpellingSetup setup = ComposeSpelling::Setup();
    setup.LiveSpell = on;
    // The choice is stored in the shared setup, which later windows read.
    ComposeSpelling::ApplySetup(setup);
}

void TNewMessageForm::AddBookBtnClick()
{
    TAddressForm dialog(context_, this);
    // Tags 1, 2 and 3 stand for To, cc and Bcc, in the same order as the loop below.
    dialog.SetEntries(1, ToRecipients);
    dialog.SetEntries(2, CcRecipients);
    dialog.SetEntries(3, BccRecipients);
    if (ModalRunner::ShowModal(&dialog) != mrOk)
        return;
    int tag = 1;
    for (QLineEdit* e : {ToEdt, ccEdt, BccEdt}) {
        ListOf(e) = dialog.Entries(tag++);
        // The field text is rebuilt from the list the dialog returned.
        e->setText(QString::fromStdString(ComposeRecipients::FieldText(ListOf(e))));
    }
}

void TNewMessageForm::AttachBtnClick()
{
    TAttachmentForm dialog(this, context_);
    dialog.SetAttachments(Attachments);
    if (ModalRunner::ShowModal(&dialog) != mrOk)
        return;
    Attachments = dialog.Attachments();
    AttachmentsLB->clear();
    for (const TSendAttachment& a : Attachments) {
        // The placeholder is only shown: the record, sent and stored, keeps no description.
        const std::string description = a.Description.empty() ? std::string("None") : a.Description;
        const QPixmap icon = StatusBitmap(MimeTypeTexts::AttachmentIcon(a.ContentType));
        AttachmentsLB->addItem(QIcon(icon), QString::fromStdString(a.Name + " (" + description + ")"),
                               QString::fromStdString(a.FilePath));
    }
    // The first attachment is shown in the closed box.
    if (!Attachments.empty())
        AttachmentsLB->setCurrentIndex(0);
}

void TNewMessageForm::RecordBtnClick()
{
    const std::string& recorder = Settings.Options.Recorder;
    if (recorder.empty()) {
        MessageService::ShowMessage(
            "You have not configured a sound recorder. Use the Setup|Options menu choice to configure one.");
        return;
    }
    std::string error;
    // Started with no arguments; error receives the reason when starting fails.
    if (!Launcher::Start(recorder, {}, &error))
        MessageService::ShowError("Cannot start " + recorder + ": " + error);
}

void TNewMessageForm::MergeFromFileCommand()
{
    const std::string path = PickMessageTextFile(false, "All files|*.*");
    if (path.empty())
        return;
    WaitCursor wait;
    const char* const refused = "The file is too large: the message editor holds at most 1,000,000 characters.";
    struct stat st;
    // The size test comes before reading, so a large file is refused without being read. When stat
    // fails, the read proceeds.
    if (::stat(path.c_str(), &st) == 0 && st.st_size > ClientLimits::kEditorMaxFileBytes) {
        MessageService::ShowMessage(refused);
        return;
    }
    const std::vector<std::string> lines = ReadTextLines(path);
    QString added;
    // The file's lines are joined with '\n', with no break after the last one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            added += '\n';
        added += BytesToScreen(lines[i]);
    }
    // Appended after the last line; a final line break adds no line.
    const QTextDocument* doc = Memo1->document();
    // characterCount includes the final paragraph separator, so 1 means an empty editor. "abc"
    // gives 4 with a last line of text, so a break is added; "abc\n" ends on an empty line, so
    // none is added.
    const bool newLine = !lines.empty() && doc->characterCount() > 1 && !doc->lastBlock().text().isEmpty();
    // With "abc" in the editor and 10 characters to add, 3 + 1 + 10 = 14 must not exceed
    // kEditorMaxChars.
    if (doc->characterCount() - 1 + int(newLine) + added.size() > ClientLimits::kEditorMaxChars) {
        MessageService::ShowMessage(refused);
        return;
    }
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(newLine ? "\n" + added : added);
    // Marked as modified so that closing asks the question.
    Memo1->document()->setModified(true);
}

bool TNewMessageForm::CanClose()
{
    // An unmodified text closes without a question.
    if (!Memo1->document()->isModified())
        return true;
    // Ended by a signal nobody answers the query: a message taken back from
    // the queue goes back there rather than be lost with the trash; any other
    // text takes the query's Yes road to a file of the program folder, which
    // the next start names.
    if (ProgramEnd::Requested()) {
        if (fromQueue_)
            return StoreInQueue(false);
        KeptComposeTexts::Keep(ProgramFolder(), SaveLines());
        Memo1->document()->setModified(false);
        return true;
    }
    // Brought to the front so the question shows over its own window.
    raise();
    const int answer = MessageService::MessageDlg(kCloseQuery, MsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
    if (answer == mrNo) {
        Memo1->document()->setModified(false);
        return true;
    }
    // Cancel, or any answer other than Yes and No, keeps the window open.
    if (answer != mrYes)
        return false;
    const std::string path = PickMessageTextFile(true, "Text|*.txt|All Files|*.*");
    // Cancelling the file dialog keeps the window and its text.
    if (path.empty())
        return false;
    // A file that cannot be written is said and keeps the window with its text.
    bool saved = false;
    Guarded([&] {
        WriteTextLines(path, SaveLines());
        saved = true;
    });
    if (!saved)
        return false;
    Memo1->document()->setModified(false);
    return true;
}

void TNewMessageForm::showEvent(QShowEvent* e)
{
    TChildForm::showEvent(e);
    // showEvent runs on every show; the setup below runs only the first time.
    if (shown_)
        return;
    shown_ = true;
    // Not the frame's pick, the first tab stop of its chain: a tool-bar button.
    focusProxy()->setFocus();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates, Qt::WindowStates now) { SetCaptionColour(now & Qt::WindowActive); });
        // The starting state: active only when this sub-window is its area's active one.
        SetCaptionColour(sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub);
    }
    // The stored position is applied after the first show.
    Guarded([this] { RestoreFormPosition(this, "NewMessageForm"); });
}

void TNewMessageForm::closeEvent(QCloseEvent* e)
{
    bool may = false;
    Guarded([&] { may = CanClose(); });
    // A refused close leaves the window and its text untouched.
    if (!may) {
        e->ignore();
        return;
    }
    // The position is saved at most once, even if closeEvent runs again.
    if (!positionSaved_) {
        positionSaved_ = true;
        Guarded([this] { SaveFormPosition(this, "NewMessageForm"); });
    }
    TChildForm::closeEvent(e);
}
