/*
 * Runs the main window's two commands on the MIME table and the attachment store; each one does
 * nothing when the context lacks the object it needs.
 */
#include "client/AttachmentCommands.h"

#include "client/ClientContext.h"
#include "client/TMimeEditor.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "store/TAttachmentManager.h"

void MIMESetup1Click(QWidget* owner, ClientContext& context)
{
    if (!context.MimeTable)
        return;
    // The editor works on the context's table and is shown modally.
    TMimeEditor editor(owner, *context.MimeTable);
    ModalRunner::ShowModal(&editor);
}

void EmptyAttDirClick(ClientContext& context)
{
    if (!context.Attachments)
        return;
    const char* text =
        "You have selected empty directory.\r\rIf you select the Yes button then\r"
        "all your attachments will be physically\rremoved from your hard disk\r\r"
        "Any unsaved attachement will be lost.\r\rContinue?";
    // Only Yes goes on; any other answer leaves the files.
    if (MessageService::MessageDlg(text, MsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
        return;
    // The wait cursor stays until the clearing returns, when wait leaves scope.
    WaitCursor wait;
    context.Attachments->ClearStoredFiles();
}
