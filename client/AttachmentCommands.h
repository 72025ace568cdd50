#pragma once
// The main window's commands on the MIME table and the attachment store.

class QWidget;
struct ClientContext;

// "MIME Setup...": the MIME types editor on the context's table.
void MIMESetup1Click(QWidget* owner, ClientContext& context);
// "Clear attachment directory...": after the user agrees, deletes the files
// of received attachments; the register and its numbering stay.
void EmptyAttDirClick(ClientContext& context);
