/*
 * Lets the user pick fonts and background colours for the mailbox list, the message viewer and the
 * message editor, each previewed on its own sample page. FillFromStore shows the stored values and
 * clears chosen_. Each Set button opens a font or colour dialog that starts from the stored value,
 * previews the result and records it in chosen_. RunFontsDialog runs the dialog modally; on OK it
 * writes only the chosen values to the Fonts and Colours sections of the settings key in one
 * update, then passes the whole TAppearance to every given child window.
 */
#include "client/TColourAndFontDlg.h"

#include "client/ClientContext.h"
#include "client/TChildForm.h"
#include "platform/gui/FontMapping.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TWinRegistry.h"
#include "controls/TStringsViewer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Sample lines shown on both the viewer page and the editor page.
const std::vector<std::string> kSampleText = {"Dear Ann,",
                                              "",
                                              "Here is the sample text of a message,",
                                              "shown in the font you choose.",
                                              "",
                                              "See http://www.example.org/ for more.",
                                              "",
                                              "Regards, Bob"};

void SetBackground(QWidget* w, const QColor& colour)
{
    // Base colours text areas and item views, and Window colours the rest of the widget, so
    // setting both covers either kind of widget.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

QPushButton* MakeButton(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

} // namespace

TColourAndFontDlg::TColourAndFontDlg(QWidget* owner)
    : TSettingsDialog(owner, "ColourAndFontDlg", tr("Change Fonts and Colours"), 45)
{
    auto* content = new QVBoxLayout;
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    content->addWidget(PageControl1);

    // Mailbox page: a grid like a message list.
    auto* mailboxPage = new QWidget;
    auto* mailboxLayout = new QGridLayout(mailboxPage);
    // Two rows of five columns, with widths in pixels; scroll bars and editing are off because the
    // grid is only a preview.
    StringGrid1 = new QTableWidget(2, 5);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setHorizontalHeaderLabels({tr("Status"), tr("From"), tr("Date"), tr("Size"), tr("Subject")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int widths[] = {39, 112, 58, 39, 141};
    for (int c = 0; c < 5; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    const char* row[] = {"U", "ann.lee@example.org", "10/12/1996", "32", "Some subject"};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(row[c])));
    Button1 = MakeButton("Button1", tr("Set Font"));
    Button2 = MakeButton("Button2", tr("Set Color"));
    mailboxLayout->addWidget(StringGrid1, 0, 0, 1, 2);
    mailboxLayout->addWidget(Button1, 1, 0);
    mailboxLayout->addWidget(Button2, 1, 1);
    PageControl1->addTab(mailboxPage, tr("Mailbox"));
    // A double click on the grid acts like its Set Font button.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Button1Click(); });

    // Message viewer page: sample headers over a text viewer.
    auto* viewerPage = new QWidget;
    auto* viewerLayout = new QGridLayout(viewerPage);
    const char* headers[][2] = {
        {"From:", "Ann Lee <ann.lee@example.org>"}, {"Date:", "10/12/1996"}, {"Subject:", "Some subject"}};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(tr(headers[i][0]));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        viewerLayout->addWidget(label, i, 0);
        viewerLayout->addWidget(new QLabel(QString::fromLatin1(headers[i][1])), i, 1);
    }
    StringsViewer1 = new TStringsViewer;
    StringsViewer1->setObjectName("StringsViewer1");
    StringsViewer1->SetLines(kSampleText);
    StringsViewer1->setMinimumHeight(120);
    Button3 = MakeButton("Button3", tr("Set Font"));
    Button4 = MakeButton("Button4", tr("Set Color"));
    viewerLayout->addWidget(StringsViewer1, 3, 0, 1, 2);
    viewerLayout->addWidget(Button3, 4, 0);
    viewerLayout->addWidget(Button4, 4, 1);
    PageControl1->addTab(viewerPage, tr("Message Viewer"));

    // Message editor page.
    auto* editorPage = new QWidget;
    auto* editorLayout = new QGridLayout(editorPage);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QString sample;
    // The editor gets the same lines, each ending with a newline.
    for (const auto& line : kSampleText)
        sample += QString::fromStdString(line) + "\n";
    Memo1->setPlainText(sample);
    Button5 = MakeButton("Button5", tr("Set Font"));
    Button6 = MakeButton("Button6", tr("Set Color"));
    editorLayout->addWidget(Memo1, 0, 0, 1, 2);
    editorLayout->addWidget(Button5, 1, 0);
    editorLayout->addWidget(Button6, 1, 1);
    PageControl1->addTab(editorPage, tr("Message Editor"));

    const std::pair<QPushButton*, void (TColourAndFontDlg::*)()> handlers[] = {
        {Button1, &TColourAndFontDlg::Button1Click}, {Button2, &TColourAndFontDlg::Button2Click},
        {Button3, &TColourAndFontDlg::Button3Click}, {Button4, &TColourAndFontDlg::Button4Click},
        {Button5, &TColourAndFontDlg::Button5Click}, {Button6, &TColourAndFontDlg::Button6Click}};
    // Each Set button runs its handler wrapped in Guarded.
    for (const auto& [button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, [this, h = handler] { Guarded([this, h] { (this->*h)(); }); });

    // The widgets' initial fonts are the fallback for each setting when nothing is stored; the
    // viewer's fallback gets pitch 2, the same pitch Button3Click forces on every font chosen for
    // the viewer.
    designedGrid_ = SpecFromFont(StringGrid1->font(), FontSpec{});
    designedViewer_ = SpecFromFont(StringsViewer1->Font(), FontSpec{});
    designedViewer_.Pitch = 2;
    designedEditor_ = SpecFromFont(Memo1->font(), FontSpec{});
    AddButtons(content);
    RestorePosition();
}

void TColourAndFontDlg::SetGridFont(const FontSpec& font, int extraHeight)
{
    const QFont f = FontFromSpec(font);
    StringGrid1->setFont(f);
    // Row height is the font's line height plus extraHeight pixels; for example, a 13-pixel line
    // with extraHeight 2 gives rows of 15.
    const int height = QFontMetrics(f).height() + extraHeight;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        StringGrid1->setRowHeight(r, height);
}

void TColourAndFontDlg::SetGridColour(const QColor& colour) { SetBackground(StringGrid1, colour); }

void TColourAndFontDlg::SetEditorColour(const QColor& colour) { SetBackground(Memo1, colour); }

void TColourAndFontDlg::FillFromStore()
{
    SetGridFont(StoredFont("MailboxViewerFont", designedGrid_), 2);
    QApplication::processEvents();
    SetGridColour(StoredColour("MailboxViewerColour"));
    StringsViewer1->SetFont(FontFromSpec(StoredFont("MessageViewerFont", designedViewer_)));
    StringsViewer1->SetColor(StoredColour("MessageViewerColour"));
    Memo1->setFont(FontFromSpec(StoredFont("EditorFont", designedEditor_)));
    SetEditorColour(StoredColour("EditorColour"));
    // Nothing is chosen yet, so pressing OK straight away writes nothing.
    chosen_ = {};
}

TAppearance TColourAndFontDlg::Chosen() const { return chosen_; }

// Each button starts from the stored value, not from the sample.
namespace {

std::optional<FontSpec> ChooseFont(const std::string& name, const FontSpec& designed)
{
    const FontSpec stored = StoredFont(name, designed);
    const auto f = MessageService::FontDialog(FontFromSpec(stored));
    // The picked font is turned back into a spec built over the stored one; a cancelled dialog
    // gives no value, and the caller changes nothing.
    return f ? std::optional<FontSpec>(SpecFromFont(*f, stored)) : std::nullopt;
}

std::optional<QColor> ChooseColour(const std::string& name) { return MessageService::ColorDialog(StoredColour(name)); }

} // namespace

void TColourAndFontDlg::Button1Click()
{
    if (const auto f = ChooseFont("MailboxViewerFont", designedGrid_)) {
        chosen_.MailboxViewerFont = *f;
        // Rows get 4 extra pixels here, against 2 when the stored font is shown.
        SetGridFont(*f, 4);
    }
}

void TColourAndFontDlg::Button2Click()
{
    if (const auto c = ChooseColour("MailboxViewerColour")) {
        chosen_.MailboxViewerColour = *c;
        SetGridColour(*c);
    }
}

void TColourAndFontDlg::Button3Click()
{
    if (auto f = ChooseFont("MessageViewerFont", designedViewer_)) {
        f->Pitch = 2; // the viewer always shows a fixed pitch
        chosen_.MessageViewerFont = *f;
        StringsViewer1->SetFont(FontFromSpec(*f));
    }
}

void TColourAndFontDlg::Button4Click()
{
    if (const auto c = ChooseColour("MessageViewerColour")) {
        chosen_.MessageViewerColour = *c;
        StringsViewer1->SetColor(*c);
    }
}

void TColourAndFontDlg::Button5Click()
{
    if (const auto f = ChooseFont("EditorFont", designedEditor_)) {
        chosen_.EditorFont = *f;
        Memo1->setFont(FontFromSpec(*f));
    }
}

void TColourAndFontDlg::Button6Click()
{
    if (const auto c = ChooseColour("EditorColour")) {
        chosen_.EditorColour = *c;
        SetEditorColour(*c);
    }
}

bool RunFontsDialog(QWidget* owner, const std::vector<TChildForm*>& children)
{
    auto dialog = std::make_unique<TColourAndFontDlg>(owner);
    dialog->FillFromStore();
    // A cancelled dialog returns false, with nothing written and nothing applied.
    if (ModalRunner::ShowModal(dialog.get()) != QDialog::Accepted)
        return false;
    const TAppearance a = dialog->Chosen();
    TWinRegistry reg(ClientContext::SettingsKey());
    // Each entry pairs a font key with its colour key; the references point into a, which outlives
    // the loop.
    const struct {
        const char* font;
        const std::optional<FontSpec>& spec;
        const char* colour;
        const std::optional<QColor>& value;
    } values[] = {{"MailboxViewerFont", a.MailboxViewerFont, "MailboxViewerColour", a.MailboxViewerColour},
                  {"MessageViewerFont", a.MessageViewerFont, "MessageViewerColour", a.MessageViewerColour},
                  {"EditorFont", a.EditorFont, "EditorColour", a.EditorColour}};
    // All the writes sit between BeginUpdate and EndUpdate.
    reg.BeginUpdate();
    for (const auto& v : values) {
        // A value the user did not choose keeps what is stored, also none:
        // the sample's designed font is not the list's own.
        if (v.spec) {
            std::string text;
            FontToString(*v.spec, text);
            reg.WriteString("Fonts", v.font, text);
        }
        if (v.value)
            reg.WriteInteger("Colours", v.colour, FromQColor(*v.value));
    }
    reg.EndUpdate();
    // Every child gets the same TAppearance, with the parts the user did not choose left empty.
    for (TChildForm* child : children)
        child->ApplyAppearance(a);
    return true;
}
