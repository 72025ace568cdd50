/*
 * Asks for and stores the viewer program of a MIME type, then starts that viewer on a file.
 * ViewFile is the entry point: unless the table reports a viewer state of 1, it fills this dialog
 * with the table's suggested program and a prompt and runs it modally. On acceptance it either
 * adds a new table row for a type the table lacks or sets the viewer of a known type. It then
 * always calls Launch. The dialog itself only changes its read-only path through PickViewer, and
 * CheckAll lets OK close it only on an empty path or an existing regular file.
 */
#include "client/TMimeLaunchForm.h"

#include "client/core/MimeTypeTexts.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/TMimeManager.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace {
const char kLaunchFailed[] = "An error occured while launching the viewer application.";

// True only when stat succeeds and finds a regular file, so a missing path or a directory fails
// the test.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

TMimeLaunchForm::TMimeLaunchForm(QWidget* owner)
    : TSettingsDialog(owner, "MimeLaunchForm", tr("MIME Viewer Apllication"), 31)
{
    auto* column = new QVBoxLayout;
    Prompt = new QLabel(this);
    Prompt->setObjectName("Prompt");
    Prompt->setWordWrap(true);
    Prompt->setMinimumWidth(360);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(tr("Application:"), this);
    Label1->setObjectName("Label1");
    ApplicationEdt = new QLineEdit(this);
    ApplicationEdt->setObjectName("ApplicationEdt");
    // Only Change fills it: it shows the face of the dialog, as a field that takes no typing does.
    ApplicationEdt->setReadOnly(true);
    QPalette face = ApplicationEdt->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    ApplicationEdt->setPalette(face);
    ChangeBtn = new QPushButton(tr("Change"), this);
    ChangeBtn->setObjectName("ChangeBtn");
    ChangeBtn->setAutoDefault(false);
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
    row->addWidget(Label1);
    row->addWidget(ApplicationEdt, 1);
    row->addWidget(ChangeBtn);
    column->addWidget(Prompt);
    column->addLayout(row);
    AddButtons(column, "BitBtn1");
    CancelButton()->setObjectName("BitBtn2");
    if (auto* help = findChild<QPushButton*>("HelpBtn"))
        help->setObjectName("BitBtn3");
    RestorePosition();
}

std::string TMimeLaunchForm::PickViewer()
{
    FileRequest r;
    r.Type = FileRequest::Open;
    r.Caption = "Select a viewer application";
    // Programs here carry no extension of their own.
    r.Filter = "Programs|*";
    const auto picked = MessageService::FileDialog(r);
    // Only the first chosen path counts; a cancelled dialog returns an empty list, which becomes
    // an empty string.
    return picked.empty() ? std::string() : picked.front();
}

void TMimeLaunchForm::ChangeBtnClick()
{
    const std::string program = PickViewer();
    // A cancelled pick keeps the path already shown.
    if (!program.empty())
        ApplicationEdt->setText(BytesToScreen(program));
}

bool TMimeLaunchForm::CheckAll()
{
    // The path goes back to bytes before the test, since stat takes the byte form.
    const std::string program = ScreenToBytes(ApplicationEdt->text());
    if (program.empty() || IsFile(program))
        return true;
    MessageService::ShowMessage("An invalid or no application was selected.");
    return false;
}

void TMimeLaunchForm::ViewFile(QWidget* owner, TMimeManager& table, const std::string& file, const std::string& type)
{
    // Only a viewer state of 1 skips the dialog and launches at once; any other value asks first.
    if (table.ViewerState(type) != 1) {
        const std::string suggested = table.SuggestedViewer(file, type);
        TMimeLaunchForm dlg(owner);
        dlg.ApplicationEdt->setText(BytesToScreen(suggested));
        dlg.Prompt->setText(BytesToScreen(MimeTypeTexts::ViewerPrompt(type, !suggested.empty())));
        // Cancel ends here: nothing is stored and nothing is launched.
        if (ModalRunner::ShowModal(&dlg) != QDialog::Accepted)
            return;
        const std::string program = ScreenToBytes(dlg.ApplicationEdt->text());
        TMimeTypeEntry row;
        // A type the table does not hold gets a row of its own: without one
        // the choice could neither start nor be kept.
        if (table.IndexOf(type) == 0 && MimeTypeTexts::RowForNewType(type, file, program, row))
            table.AddOrReplace(row);
        else if (!program.empty())
            table.SetViewer(type, program);
    }
    // Reached also after an accept that stored nothing, such as an empty path for a known type.
    if (!table.Launch(file, type))
        MessageService::ShowMessage(kLaunchFailed);
}
