/*
 * Provides the signature editor dialog and the flow that runs it. RunSignatureDialog reads the
 * signature file from the program folder and fills a TSignatureForm's monospaced editor and its
 * Use signature box. It then shows the form modally. On OK it writes the edited lines back to that
 * file and saves the setting. Load and Save copy the editor's text from or to a file the user
 * picks through PickSignatureFile.
 */
#include "client/TSignatureForm.h"

#include "client/EditorLines.h"
#include "controls/TqelSmoothBlotter.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/ProgramFolder.h"
#include "platform/TextFile.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// Descriptions and patterns alternate, separated by '|', and the first pair shows every file.
const char kFilter[] = "All types|*.*|Signature|*.sig|Text|*.txt";
}

std::string SignatureFilePath() { return FindFileNoCase(ProgramFolder(), "signatur.def"); }

// Help context 0 makes AddButtons leave out the Help button.
TSignatureForm::TSignatureForm(QWidget* owner) : TSettingsDialog(owner, "SigForm", tr("Message Signature"), 0)
{
    auto* content = new QVBoxLayout;
    Label1 = new QLabel(
        tr("Enter your signature below. To include your signature in all the e-mail messages you "
           "send, select \"Use signature\" by checking the checkbox below. Note: Internet etiquette "
           "suggests signatures of less than five lines."));
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    content->addWidget(Label1);

    qelSmoothBlotter1 = new TqelSmoothBlotter;
    qelSmoothBlotter1->setObjectName("qelSmoothBlotter1");
    qelSmoothBlotter1->SetColor(QColor(0, 0, 128));
    qelSmoothBlotter1->SetBorderWidth(8);
    // The layout sits on the blotter itself, so the editor fills the blotter inside its border.
    auto* frame = new QVBoxLayout(qelSmoothBlotter1);
    frame->setContentsMargins(0, 0, 0, 0); // the blotter's border keeps the editor inside its frame
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    // With no wrapping and a fixed-pitch font, each line shows as it will be written, and the user
    // sees the real line count.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont courier("Courier New");
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPixelSize(13);
    Memo1->setFont(courier);
    frame->addWidget(Memo1);
    content->addWidget(qelSmoothBlotter1, 1);

    auto* row = new QHBoxLayout;
    UseSignature = new QCheckBox(tr("Use signature"));
    UseSignature->setObjectName("UseSignature");
    LoadBtn = new QToolButton;
    LoadBtn->setObjectName("LoadBtn");
    LoadBtn->setText(tr("Load"));
    LoadBtn->setToolTip(tr("Load signature from a filie"));
    SaveBtn = new QToolButton;
    SaveBtn->setObjectName("SaveBtn");
    SaveBtn->setText(tr("Save"));
    SaveBtn->setToolTip(tr("Save signature to file"));
    row->addWidget(UseSignature);
    row->addStretch();
    row->addWidget(LoadBtn);
    row->addWidget(SaveBtn);
    content->addLayout(row);
    connect(LoadBtn, &QToolButton::clicked, this, [this] { Guarded([this] { LoadBtnClick(); }); });
    connect(SaveBtn, &QToolButton::clicked, this, [this] { Guarded([this] { SaveBtnClick(); }); });

    AddButtons(content);
    // The size is fixed before RestorePosition so the restored position applies to the final size.
    setFixedSize(420, 320);
    RestorePosition();
    // The buttons come first in the focus chain: typing went to OK, and Enter
    // wrote an empty signature.
    Memo1->setFocus();
}

namespace {
// The file the user picks for loading or saving a signature; empty when cancelled.
std::string PickSignatureFile(FileRequest::Kind kind, const char* caption)
{
    FileRequest r;
    r.Type = kind;
    r.Caption = caption;
    r.Filter = kFilter;
    const auto picked = MessageService::FileDialog(r);
    // An empty result means the user cancelled; otherwise only the first file picked is used.
    return picked.empty() ? std::string() : picked.front();
}
} // namespace

void TSignatureForm::LoadBtnClick()
{
    const std::string file = PickSignatureFile(FileRequest::Open, "Open signature file");
    // A cancelled pick changes nothing in the editor.
    if (!file.empty())
        SetEditorLines(Memo1, ReadTextLines(file));
}

void TSignatureForm::SaveBtnClick()
{
    const std::string file = PickSignatureFile(FileRequest::Save, "Save signature to file");
    // A cancelled pick writes nothing.
    if (!file.empty())
        WriteTextLines(file, EditorLines(Memo1));
}

bool RunSignatureDialog(QWidget* owner)
{
    std::vector<std::string> lines;
    try {
        // A missing or unreadable file throws, and it is treated the same as having no signature.
        lines = ReadTextLines(SignatureFilePath());
    } catch (const std::exception&) {
        // No signature yet: the editor starts empty.
    }
    auto dialog = std::make_unique<TSignatureForm>(owner);
    dialog->UseSignature->setChecked(Settings.Options.UseSignature);
    // An empty signature turns Use signature off even when the stored setting is on.
    if (!lines.empty())
        SetEditorLines(dialog->Memo1, lines);
    else
        dialog->UseSignature->setChecked(false);
    // On Cancel, neither the file nor the settings are touched.
    if (ModalRunner::ShowModal(dialog.get()) != QDialog::Accepted)
        return false;
    const auto edited = EditorLines(dialog->Memo1);
    // The setting stays on only when there is text. Checking the box over an empty editor saves it
    // as off.
    Settings.Options.UseSignature = !edited.empty() && dialog->UseSignature->isChecked();
    // The file is rewritten even when the editor is empty.
    WriteTextLines(SignatureFilePath(), edited);
    SaveSettings();
    return true;
}
